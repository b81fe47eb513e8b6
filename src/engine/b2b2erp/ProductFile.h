// A file of the B2B platform read piece by piece, so that its size does not decide the memory an
// import takes: one value under the root and the products one at a time.
#pragma once

#include <QDomElement>
#include <QString>

#include <functional>
#include <optional>

struct TProductFileWalk {
    // the first child node's value of the first element named valueName under the root; none
    // when there is no such element or it has no child
    std::optional<QString> value;
    qint64 products = 0; // product elements met
    QString error;       // why the file could not be read to its end; empty when it was
};

// Walks path once. The root must be named rootName; onProduct gets each element child of the
// first "products" element under it, in order, counted from 0, as its own small document with
// the children a DOM of the whole file would give it (whitespace-only text dropped). Returning
// false ends the walk; what onProduct raises leaves the walk. A document type declaration is
// refused, as the settings document reader refuses it.
TProductFileWalk
WalkProductFile(const QString& path, const QString& rootName, const QString& valueName,
                const std::function<bool(qint64 position, const QDomElement& product)>& onProduct = {});
