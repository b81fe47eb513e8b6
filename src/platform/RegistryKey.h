// The ERP suite's registry key of the default user profile. On Linux a small UTF-8 file of
// "Name=Value" lines (blanks around both trimmed); value names ignore case, as the registry's do.
#pragma once

#include <QMap>
#include <QString>

#include <optional>

namespace platform {

class RegistryKey {
public:
    virtual ~RegistryKey() = default;
    // The key can be opened for reading.
    virtual bool Exists() = 0;
    // The value, or nothing when the key or the value is missing.
    virtual std::optional<QString> Read(const QString& name) = 0;
    // Creates the key when missing. False when the write is refused.
    virtual bool Write(const QString& name, const QString& value) = 0;
};

// DURAZOVA_REGISTRY of the environment, else /etc/tarnivex/durazova.reg.
QString DefaultRegistryPath();

class FileRegistryKey : public RegistryKey {
public:
    explicit FileRegistryKey(QString path = DefaultRegistryPath());
    bool Exists() override;
    std::optional<QString> Read(const QString& name) override;
    // The file is written anew beside itself and renamed over the old one; a value keeps the
    // spelling of its name, a new one is added at the end.
    bool Write(const QString& name, const QString& value) override;
    const QString& Path() const { return m_path; }

private:
    QString m_path;
};

// In memory, for tests.
class FakeRegistryKey : public RegistryKey {
public:
    bool exists = false;
    bool refuseWrites = false;
    QMap<QString, QString> values; // names as written
    int writes = 0;                // writes accepted

    bool Exists() override { return exists; }
    std::optional<QString> Read(const QString& name) override;
    bool Write(const QString& name, const QString& value) override;
};

} // namespace platform
