// Key-value store over one XML file. A key is a backslash path: the inner parts are nested
// elements below the root, the last part is an attribute holding the value as text.
#pragma once

#include "common/SynError.h"

#include <QDateTime>
#include <QDomDocument>
#include <QString>
#include <QStringList>
#include <QTime>

class TXMLConfig {
public:
    // Empty document with the root element CONFIG and no file name.
    TXMLConfig();
    // Loads FileName when it exists (whatever its root element), else holds an empty document
    // with the root RootName in memory; nothing is written.
    TXMLConfig(const QString& FileName, const QString& RootName);

    TXMLConfig(const TXMLConfig&) = delete;
    TXMLConfig& operator=(const TXMLConfig&) = delete;

    // Adopts FileName; replaces the document when the file exists. The modified flag stays.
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

    QDomDocument GetDoc() const { return Doc; }

    // Writes the file only after a change, copying the old file to FileName + ".bak" first.
    void Save();
    // Writes FileName at once without a backup copy and makes it the file of later saves.
    void SaveAs(const QString& FileName);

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
    QDomElement FindRoot() const;
    // The element that holds the attribute of Path (empty when it is missing and Create is
    // false); Attribute receives the last part.
    QDomElement ResolveParent(const QString& Path, bool Create, QString& Attribute);
    bool ReadText(const QString& Path, QString& Text);
    void NewDocument(const QString& RootName);
    void WriteDocument(const QString& FileName);

    bool FModified = false;
    QString FFileName;
    QDomDocument Doc;
    bool FBackup = true;
    QString FRootName;
};
