// A file of the B2B platform read piece by piece, so that its size does not decide the memory an
// import takes: one value under the root and the products one at a time, each with only the
// parts the import reads.
#pragma once

#include <QDomElement>
#include <QString>

#include <array>
#include <functional>
#include <optional>

struct TProductFileWalk {
    // the first child node's value of the first element named valueName under the root; none
    // when there is no such element or it has no child
    std::optional<QString> value;
    qint64 products = 0; // product elements met
    QString error;       // why the file could not be read to its end; empty when it was
};

// Elements nested deeper than this (the root is level 1) make the file unreadable: no product
// file comes near it, and deep nesting cost time far beyond the file's size.
constexpr int MaxElementDepth = 256;
// Any single piece of text (an element's text, a comment, CDATA, an instruction) is cut after
// this many bytes before the XML reader sees it, since the reader keeps a piece whole; a product
// with a cut piece is oversized. A tag, its attributes included, cannot be cut: a longer one ends
// the file as unreadable.
constexpr qint64 MaxPieceBytes = 8LL * 1024 * 1024;
// A product whose kept texts together pass this many characters is oversized.
constexpr qint64 MaxProductTextChars = 8LL * 1024 * 1024;

// The positions (counted from 0, element children only) of a product's children the import
// reads; the others are kept as empty elements up to the last of these, so that positions stay
// the same, and left out after it.
constexpr std::array<int, 9> ProductChildrenRead{0, 4, 5, 6, 7, 16, 17, 18, 19};
// Below a child that is read, each element keeps its first child node and its first this many
// element children, two levels deep (language lists, the parts of a price), and a first child
// element one level further only as an empty element.
constexpr int ProductListLimit = 34;

// Walks path once. The root must be named rootName; onProduct gets each element child of the
// first "products" element under it, in order, counted from 0, as its own small document with
// the children described above, each as a DOM of the whole file would give it (whitespace-only
// text dropped). Returning false ends the walk; what onProduct raises leaves the walk. An
// oversized product goes to onOversized instead, with up to 100 characters of its child 0's text
// (passed over when onOversized is not given). A document type declaration is refused, as
// the settings document reader refuses it, and so is a file in UTF-16 or UTF-32.
TProductFileWalk WalkProductFile(const QString& path, const QString& rootName, const QString& valueName,
                                 const std::function<bool(qint64 position, const QDomElement& product)>& onProduct = {},
                                 const std::function<bool(qint64 position, const QString& index)>& onOversized = {});
