// Inside the layer only: the message buffers the client's statements read and write, and the
// values in them.
#pragma once

#include "db/Client.h"
#include "db/Query.h"

#include <QVariant>

#include <cstring>
#include <vector>

namespace db {

template <typename T>
T readAt(const unsigned char* buf, unsigned offset)
{
    T v;
    std::memcpy(&v, buf + offset, sizeof v);
    return v;
}

template <typename T>
void writeAt(unsigned char* buf, unsigned offset, T v)
{
    std::memcpy(buf + offset, &v, sizeof v);
}

// Where each field of a message lies.
struct Layout {
    std::vector<FieldInfo> fields;
    std::vector<unsigned> offsets;
    std::vector<unsigned> nullOffsets;
    unsigned length = 0;
};

Layout layoutOf(Firebird::IMessageMetadata* meta);

// The input message of one execution.
struct InputMessage {
    MetadataHandle ownMeta; // when a value asked for another slot type than the engine's
    Firebird::IMessageMetadata* meta = nullptr;
    std::vector<unsigned char> buffer;

    unsigned char* data() { return buffer.empty() ? nullptr : buffer.data(); }
};

// values[valueIndex[i]] is the value of the i-th parameter; blobs are written at once.
InputMessage encodeInput(Firebird::IMessageMetadata* meta, const Layout& layout, const std::vector<QVariant>& values,
                         const std::vector<size_t>& valueIndex, Firebird::IAttachment* att,
                         Firebird::ITransaction* tra);

bool isNullAt(const unsigned char* buf, const Layout& layout, size_t index);
// null QVariant for NULL; blobs are read through the transaction
QVariant decodeValue(const unsigned char* buf, const Layout& layout, size_t index, Firebird::IAttachment* att,
                     Firebird::ITransaction* tra);

} // namespace db
