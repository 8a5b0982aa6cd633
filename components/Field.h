// A field of an open dataset (source table or target table): name, type, one
// value that may be null, and for blob kinds byte streams on the content.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "db/FieldType.h"
#include "db/Variant.h"

enum TBlobStreamMode { bmRead, bmWrite };

// A stream on a blob field's content. A read stream yields the content and its
// Size() is the number of bytes (0 for null or empty). A write stream starts
// empty; when it is destroyed the bytes written become the field's content, and
// a stream into which nothing was written leaves the field null.
class TBlobStream {
  public:
    virtual ~TBlobStream() = default;
    virtual int64_t Size() const = 0;
    virtual size_t Read(uint8_t* buffer, size_t count) = 0;       // bmRead
    virtual void Write(const uint8_t* buffer, size_t count) = 0;  // bmWrite
};

class TField {
  public:
    TField(std::string name, TFieldType type) : FFieldName(std::move(name)), FDataType(type) {}
    virtual ~TField() = default;

    const std::string& FieldName() const { return FFieldName; }
    TFieldType DataType() const { return FDataType; }
    bool IsBlob() const { return IsBlobType(FDataType); }

    virtual Variant Value() const = 0;
    // Whether Value() is null, without making the value.
    virtual bool IsNull() const { return Value().IsNull(); }
    virtual void SetValue(const Variant& value) = 0;  // read-only fields throw
    // The same for a value the caller no longer needs: it is moved, not copied.
    virtual void SetValue(Variant&& value) { SetValue(static_cast<const Variant&>(value)); }
    virtual std::unique_ptr<TBlobStream> CreateBlobStream(TBlobStreamMode mode) = 0;

  private:
    std::string FFieldName;
    TFieldType FDataType;
};
