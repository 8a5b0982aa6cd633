#include "cli/TableVerifier.h"

#include <cstring>

#include "components/ObjectNames.h"
#include "components/ParadoxTable.h"
#include "components/StringList.h"
#include "convert/Converter.h"
#include "db/Exception.h"
#include "db/Utf8.h"

namespace {

// Rows between two progress reports.
constexpr int64_t kProgressStep = 4096;
// Characters of a text shown in a difference.
constexpr size_t kShownChars = 40;

using Kind = Variant::Kind;

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The first `n` characters of UTF-8 text, never cutting one in half.
std::string Cut(const std::string& text, size_t n) {
    const size_t at = Utf8PrefixBytes(text, n);
    return at < text.size() ? text.substr(0, at) + "..." : text;
}

// Field lists as a difference shows them: ("A", "B;C").
std::string FieldList(const std::vector<std::string>& fields) {
    std::string text;
    for (const std::string& f : fields) text += (text.empty() ? "\"" : ", \"") + f + "\"";
    return "(" + text + ")";
}

bool SameFields(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!SameObjectName(a[i], b[i])) return false;
    return true;
}

// The conversion's keys found in the target: the primary key on the
// source's key fields (or, where the target has none, a unique index on
// them), and each secondary index of the source under its name, on the
// same fields, unique where it was unique. Field lists are compared as
// lists, so a field named "X;Y" is one field.
void CompareIndexes(const std::vector<TIndexDef>& source, const std::vector<TIndexDef>& target,
                    const std::function<void(const std::string&)>& differ) {
    std::vector<std::string> key;
    for (const TIndexDef& d : source)
        if (d.Has(ixPrimary)) key = d.Fields;  // the last one gives the key, as converted
    const TIndexDef* primary = nullptr;
    for (const TIndexDef& t : target)
        if (t.Has(ixPrimary)) primary = &t;
    if (primary && !SameFields(primary->Fields, key)) {
        differ("primary key: source " + (key.empty() ? std::string("none") : FieldList(key)) +
               ", target " + FieldList(primary->Fields));
    } else if (!primary && !key.empty()) {
        bool unique = false;
        for (const TIndexDef& t : target) unique |= t.Has(ixUnique) && SameFields(t.Fields, key);
        if (!unique) differ("primary key: source " + FieldList(key) + ", target none");
    }
    for (const TIndexDef& d : source) {
        if (d.Has(ixPrimary) || d.Fields.empty()) continue;
        const TIndexDef* found = nullptr;
        for (const TIndexDef& t : target)
            if (!t.Has(ixPrimary) && SameObjectName(t.Name, d.Name)) found = &t;
        if (!found)
            differ("index \"" + d.Name + "\" is not in the target");
        else if (!SameFields(found->Fields, d.Fields))
            differ("index \"" + d.Name + "\": source " + FieldList(d.Fields) + ", target " +
                   FieldList(found->Fields));
        else if (found->Has(ixUnique) != d.Has(ixUnique))
            differ("index \"" + d.Name + "\": " + (d.Has(ixUnique) ? "unique" : "not unique") +
                   " in the source, " + (found->Has(ixUnique) ? "unique" : "not unique") +
                   " in the target");
    }
}

}  // namespace

bool SameThroughMapping(const Variant& source, const Variant& target, const TStoredText& text,
                        bool replaced) {
    // A yes/no column has no null: a null source reads back as No.
    if (target.GetKind() == Kind::Boolean)
        return (!source.IsNull() && source.AsBoolean()) == target.AsBoolean();
    if (source.IsNull() || target.IsNull()) return source.IsNull() && target.IsNull();
    try {
        switch (target.GetKind()) {
            case Kind::Integer:
                return source.AsInteger() == target.AsInteger();
            case Kind::Double:
                return SameBits(source.AsFloat(), target.AsFloat());
            case Kind::Currency:
                return source.AsCurrency() == target.AsCurrency();
            case Kind::DateTime:
                return SameBits(source.AsDateTime(), target.AsDateTime());
            case Kind::Text:
                // Bytes given to a MEMO column arrive as one character per byte.
                if (source.GetKind() == Kind::Bytes)
                    return text.OfBytes(source.AsBytes()) == target.TextRef();
                if (replaced) return text.Replaced(source.AsString()) == target.TextRef();
                if (source.GetKind() == Kind::Text) return source.TextRef() == target.TextRef();
                return source.AsString() == target.TextRef();
            case Kind::Bytes:
                return source.AsBytes() == target.AsBytes();
            default:
                return false;
        }
    } catch (const Exception&) {
        return false;  // a source value the target kind cannot hold
    }
}

std::string DescribeValue(const Variant& value) {
    switch (value.GetKind()) {
        case Kind::Null:
            return "null";
        case Kind::Integer:
            return std::to_string(value.AsInteger());
        case Kind::Double:
            return FormatDouble(value.AsFloat());
        case Kind::Currency:
            return FormatCurrency(value.AsCurrency());
        case Kind::DateTime:
            return FormatDateTime(DecodeDateTime(value.AsDateTime()));
        case Kind::Boolean:
            return value.AsBoolean() ? "Yes" : "No";
        case Kind::Text:
            return std::string(1, '"').append(Cut(value.TextRef(), kShownChars)).append(1, '"');
        case Kind::Bytes:
            return std::to_string(value.AsBytes().size()) + " bytes";
    }
    return "?";
}

TTableVerifier::TTableVerifier(TDatabase& source, const std::string& targetPath)
    : FSource(source), FTarget(targetPath), FText(FTarget.TextCodePage()) {}

TVerification TTableVerifier::Verify(const std::string& table,
                                     const std::function<void(int64_t, int64_t)>& progress) {
    TVerification result;
    auto differ = [&](const std::string& what) {
        if (result.Differences.size() < MaxDifferences) result.Differences.push_back(what);
    };
    TTable source(&FSource);
    try {
        source.SetTableName(table);
        source.Open();
        FTarget.Open(table);

        // Each source field and the target column of its name.
        std::vector<int> columns;
        for (int i = 0; i < source.FieldCount(); ++i) {
            const std::string& name = source.Fields(i).FieldName();
            columns.push_back(FTarget.IndexOf(name));
            if (columns.back() < 0) differ("field \"" + name + "\" is not in the target");
        }
        for (int c = 0; c < FTarget.FieldCount(); ++c)
            if (!source.FindField(FTarget.FieldName(c)))
                differ("column \"" + FTarget.FieldName(c) +
                       "\" of the target is not in the source");

        CompareIndexes(source.IndexDefs(), FTarget.IndexDefs(), differ);

        const int64_t total = source.RecordCount();
        int64_t row = 0;
        bool more = FTarget.Next();
        while (!source.Eof() && more && result.Differences.size() < MaxDifferences) {
            ++row;
            for (int i = 0; i < source.FieldCount(); ++i) {
                if (columns[size_t(i)] < 0) continue;
                const Variant s = source.Fields(i).Value();
                const Variant& t = FTarget.Value(columns[size_t(i)]);
                if (!SameThroughMapping(s, t, FText, ReplacedUnmappable))
                    differ("row " + std::to_string(row) + ", field \"" +
                           source.Fields(i).FieldName() + "\": source " + DescribeValue(s) +
                           ", target " + DescribeValue(t));
            }
            source.Next();
            more = FTarget.Next();
            if (progress && row % kProgressStep == 0) progress(row, total);
        }
        result.Rows = row;
        if (result.Differences.size() < MaxDifferences) {
            // One side ended first: count what the other holds beyond it.
            if (!source.Eof()) {
                differ("the target ends after " + std::to_string(row) + " rows; the source holds " +
                       std::to_string(total));
            } else if (more) {
                int64_t extra = 1;
                while (FTarget.Next()) ++extra;
                differ("the target holds " + std::to_string(row + extra) + " rows; the source " +
                       std::to_string(row));
            }
        }
        if (progress) progress(row, total);
    } catch (...) {
        // Memory running out, too, ends this table's comparison only.
        result.Failure = FailureMessage(std::current_exception());
    }
    source.Close();
    FTarget.Close();
    result.Verified = result.Differences.empty() && result.Failure.empty();
    return result;
}
