#include "jet/pages/Header.h"

#include <cmath>
#include <cstring>

#include "db/Exception.h"
#include "jet/Format.h"
#include "jet/pages/PageFile.h"
#include "jet/pages/Rc4.h"
#include "jet/text/Text.h"

namespace jet {

using namespace format;

namespace {

[[noreturn]] void Unrecognized(const std::string& path) {
    throw Exception("Unrecognized database format '" + path + "'.");
}

void ApplyMask(uint8_t* page) {
    Rc4Apply(kHeaderMaskKey, sizeof kHeaderMaskKey, page + kHeaderMaskedOffset,
             kHeaderMaskedLength);
}

}  // namespace

std::vector<uint8_t> Header::Unmask(const ByteView& page0) {
    page0.Check(0, kPageSize);
    std::vector<uint8_t> p(page0.data(), page0.data() + kPageSize);
    ApplyMask(p.data());
    return p;
}

void Header::Mask(std::vector<uint8_t>& page0) {
    if (page0.size() < kHeaderMaskedOffset + kHeaderMaskedLength)
        throw Exception("internal: header page too short to mask");
    ApplyMask(page0.data());
}

Header Header::Decode(const ByteView& page0, const std::string& path) {
    if (!page0.Fits(0, kPageSize)) Unrecognized(path);
    const uint8_t* id = page0.data() + kHeaderFormatIdOffset;
    if (page0.U8(0) != kPageHeader || std::memcmp(id, kHeaderJetId, kHeaderFormatIdLength) != 0)
        Unrecognized(path);  // includes "Standard ACE DB"
    Header h;
    uint32_t version = page0.U32LE(kHeaderVersionOffset);
    if (version != kVersionJet4) Unrecognized(path);
    h.Version = uint8_t(version);
    std::vector<uint8_t> plain = Unmask(page0);
    ByteView v(plain, path + ": header page");
    h.CodePage = v.U16LE(kHeaderCodePageOffset);
    h.DatabaseKey = v.U32LE(kHeaderDatabaseKeyOffset);
    h.SortOrder = v.U16LE(kHeaderSortOrderOffset);
    h.SortVersion = v.U16LE(kHeaderSortVersionOffset);
    h.CreationDate = v.F64LE(kHeaderCreationDateOffset);

    uint8_t pwd[kHeaderPasswordLength];
    std::memcpy(pwd, plain.data() + kHeaderPasswordOffset, kHeaderPasswordLength);
    // The mask is the creation day as an int32, repeated; a date that is no
    // finite number in int32 range is damage, and then no mask is applied.
    double day = std::floor(h.CreationDate);
    if (std::isfinite(day) && day >= -2147483648.0 && day <= 2147483647.0) {
        uint32_t d = static_cast<uint32_t>(static_cast<int32_t>(day));
        for (uint32_t i = 0; i < kHeaderPasswordLength; ++i) pwd[i] ^= uint8_t(d >> (8 * (i % 4)));
    }
    size_t end = 0;
    while (end + 1 < kHeaderPasswordLength && (pwd[end] || pwd[end + 1])) end += 2;
    h.Password = DecodeUcs2(ByteView(pwd, end, path + ": password"));
    return h;
}

Header Header::Open(PageFile& file) {
    if (file.PageCount() == 0) Unrecognized(file.Path());
    auto page0 = file.Read(0, "header");
    Header h = Decode(ByteView(*page0, file.Where(0, "header")), file.Path());
    if (!h.Password.empty()) throw Exception("Not a valid password.");
    if (h.DatabaseKey != 0)
        file.Fail(
            "the database is encoded; decode it in Access (Tools, Security, Encode/Decode "
            "Database) "
            "before converting into it");
    return h;
}

}  // namespace jet
