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
    throw Exception(Header::UnrecognizedMessage(path));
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

std::string Header::UnrecognizedMessage(const std::string& path) {
    return "Unrecognized database format '" + path + "'.";
}

bool Header::IsJet4(const uint8_t* head, size_t size) {
    if (size < kIdentityBytes) return false;
    ByteView v(head, size, "header");
    // "Standard ACE DB" fails the id; Jet 3 and ACE versions fail the version.
    return v.U8(0) == kPageHeader &&
           std::memcmp(head + kHeaderFormatIdOffset, kHeaderJetId, kHeaderFormatIdLength) == 0 &&
           v.U32LE(kHeaderVersionOffset) == kVersionJet4;
}

Header Header::Decode(const ByteView& page0, const std::string& path) {
    if (!page0.Fits(0, kPageSize) || !IsJet4(page0.data(), kPageSize)) Unrecognized(path);
    Header h;
    h.Version = uint8_t(page0.U32LE(kHeaderVersionOffset));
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
