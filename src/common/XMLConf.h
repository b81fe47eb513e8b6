// Key-value store over one XML file. A key is a backslash path: the inner parts are nested
// elements below the root, the last part is an attribute holding the value as text.
// Several processes may write the file: a save writes only the keys this object changed, onto the
// file as it is at that moment, so what the others wrote to other keys stays.
#pragma once

#include "common/SynError.h"

#include <QDateTime>
#include <QDomDocument>
#include <QString>
#include <QStringList>
#include <QTime>

#include <chrono>
#include <map>

class TXMLConfig {
public:
    // Empty document with the root element CONFIG and no file name.
    TXMLConfig();
    // Loads FileName when it exists (whatever its root element), else holds an empty document
    // with the root RootName in memory; nothing is written.
    TXMLConfig(const QString& FileName, const QString& RootName);

    TXMLConfig(const TXMLConfig&) = delete;
    TXMLConfig& operator=(const TXMLConfig&) = delete;

    // Adopts FileName; when the file exists its document replaces this one, with the changes not
    // saved yet applied on top again, so a reload never drops them. The modified flag stays.
    void LoadFromFile(const QString& FileName);

    // A missing attribute gives the default; the elements on the way are created in memory.
    // A stored text that does not convert to the type throws ESynError.
    QString GetValue(const QString& Path, const QString& Default);
    QString GetValue(const QString& Path, const char* Default);
    int GetValue(const QString& Path, int Default);
    bool GetValue(const QString& Path, bool Default);
    double GetValue(const QString& Path, double Default);
    QDateTime GetValue(const QString& Path, const QDateTime& Default);
    QTime GetValue(const QString& Path, const QTime& Default);

    // Changes the document only when the text differs from the stored one.
    void SetValue(const QString& Path, const QString& Value);
    void SetValue(const QString& Path, const char* Value);
    void SetValue(const QString& Path, int Value);
    void SetValue(const QString& Path, bool Value);
    void SetValue(const QString& Path, double Value);
    void SetValue(const QString& Path, const QDateTime& Value);
    void SetValue(const QString& Path, const QTime& Value);

    // Text of the element at Path, resolved from the document node (the first part names the
    // root element); Default when there is no such element or it has no child. Creates nothing.
    QString GetValueInTag(const QString& Path, const QString& Default) const;

    // For reading: a change made through it is no change of a key and is not saved.
    QDomDocument GetDoc() const { return Doc; }

    // Only after a change: under the file's lock (LockFileName(), waited for at most LockWait()),
    // reads the file as it is now, sets on it the keys changed since the load or the last save
    // (a key changed back to the text it had counts as unchanged), copies the file as read to
    // FileName + ".bak" and puts the result in its place by a rename. The document then holds
    // what the file holds. A lock not had in time, a file that cannot be read or is no settings
    // document, or a failed write throws ESynError: the file stays as it was, the changes pending.
    void Save();
    // Writes this document whole to FileName at once, without a backup copy, and makes it the
    // file of later saves.
    void SaveAs(const QString& FileName);

    // The advisory lock every save of FileName() takes: the file's name followed by ".lock".
    QString LockFileName() const { return FFileName + QStringLiteral(".lock"); }
    std::chrono::milliseconds LockWait() const { return FLockWait; }
    void SetLockWait(std::chrono::milliseconds Value) { FLockWait = Value; }

    bool Backup() const { return FBackup; }
    void SetBackup(bool Value) { FBackup = Value; }
    QString GetVersion() const { return QStringLiteral("1.00"); }
    QString Version() const { return GetVersion(); }

    bool Modified() const { return FModified; }
    const QString& FileName() const { return FFileName; }

    // Text forms of the typed values; the same on every machine, whatever its locale.
    static QString DoubleToText(double Value);
    static QString DateTimeToText(const QDateTime& Value);
    static QString TimeToText(const QTime& Value);

private:
    // A key changed since the load or the last save.
    struct TChange {
        QStringList Parts; // the elements below the root, then the attribute
        QString Base;      // the text the file held; a missing attribute reads as empty text
        QString Value;
    };

    QDomElement FindRoot() const;
    // The element that holds the attribute of Path (empty when it is missing and Create is
    // false); Attribute receives the last part, Below (when given) the parts below the root.
    QDomElement ResolveParent(const QString& Path, bool Create, QString& Attribute, QStringList* Below = nullptr);
    bool ReadText(const QString& Path, QString& Text);
    void NewDocument(const QString& RootName);
    // Sets the pending changes on Target; true when that changed its text. Throws when Target
    // has no root element of this name.
    bool ApplyChanges(QDomDocument& Target, const QString& FileName) const;

    bool FModified = false;
    QString FFileName;
    QDomDocument Doc;
    bool FBackup = true;
    QString FRootName;
    // keyed by the parts joined
    std::map<QString, TChange> FChanges;
    // a save holds the lock for milliseconds: this is another program stuck, not a queue
    std::chrono::milliseconds FLockWait{5000};
};
