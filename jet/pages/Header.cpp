#include "jet/pages/Header.h"

#include <cmath>
#include <cstring>

#include "db/Exception.h"
#include "jet/Format.h"
#include "jet/pages/Layout.h"
#include "jet/pages/PageFile.h"
#include "jet/pages/Rc4.h"
#include "jet/text/Messages.h"
#include "jet/text/Text.h"

namespace jet {

using namespace format;

namespace {

[[noreturn]] void Unrecognized(const std::string& path) {
    throw Exception(UnrecognizedFormatMessage(path));
}

// Jet 3 masks 126 bytes, Jet 4 128, with the same key.
void ApplyMask(uint8_t* page, const Layout& layout) {
    Rc4Apply(kHeaderMaskKey, sizeof kHeaderMaskKey, page + kHeaderMaskedOffset,
             layout.HeaderMaskedLength);
}

}  // namespace

std::vector<uint8_t> Header::Unmask(const ByteView& page0) {
    page0.Check(0, kIdentityBytes);
    const Layout& layout = Layout::ForHead(page0.data(), page0.size());
    page0.Check(0, layout.PageSize);
    std::vector<uint8_t> p(page0.data(), page0.data() + layout.PageSize);
    ApplyMask(p.data(), layout);
    return p;
}

void Header::Mask(std::vector<uint8_t>& page0) {
    if (page0.size() < kHeaderMaskedOffset + kHeaderMaskedLength)
        throw Exception("internal: header page too short to mask");
    ApplyMask(page0.data(), Layout::ForHead(page0.data(), page0.size()));
}

bool Header::IsRecognized(const uint8_t* head, size_t size) {
    if (size < kIdentityBytes) return false;
    ByteView v(head, size, "header");
    if (v.U8(0) != kPageHeader) return false;
    const uint8_t version = v.U8(kHeaderVersionOffset);
    // Versions after the last one known fail here.
    if (std::memcmp(head + kHeaderFormatIdOffset, kHeaderJetId, kHeaderFormatIdLength) == 0)
        return version == kVersionJet3 || version == kVersionJet4;
    if (std::memcmp(head + kHeaderFormatIdOffset, kHeaderAceId, kHeaderFormatIdLength) == 0)
        return version >= kVersionAce2007 && version <= kVersionAce2019;
    return false;
}

Header Header::Decode(const ByteView& page0, const std::string& path) {
    if (!page0.Fits(0, kIdentityBytes) || !IsRecognized(page0.data(), kIdentityBytes))
        Unrecognized(path);
    const Layout& layout = Layout::ForHead(page0.data(), page0.size());
    if (!page0.Fits(0, layout.PageSize)) Unrecognized(path);
    Header h;
    h.Version = page0.U8(kHeaderVersionOffset);
    std::vector<uint8_t> plain = Unmask(page0);
    ByteView v(plain, path + ": header page");
    h.CodePage = v.U16LE(kHeaderCodePageOffset);
    h.DatabaseKey = v.U32LE(kHeaderDatabaseKeyOffset);
    h.SortOrder = v.U16LE(layout.HeaderSortOrderOffset);
    if (layout.Jet3) {
        // Jet 3 keeps no creation date and no sort version in the header,
        // and its password is 20 bytes in the code page under the mask alone.
        const ByteView pwd =
            v.Sub(kHeaderPasswordOffset, format3::kHeaderPasswordLength, path + ": password");
        size_t end = 0;
        while (end < pwd.size() && pwd.U8(end) != 0) ++end;
        h.Password.assign(reinterpret_cast<const char*>(pwd.data()), end);
        return h;
    }
    h.SortVersion = v.U8(kHeaderSortVersionOffset);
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
    // An ACE file with a password is encrypted as a whole: its key is set and
    // its pages are unreadable without the password.
    if (h.IsAce() && h.DatabaseKey != 0)
        file.Fail(
            "the database is encrypted with a password; remove the password in Access (File, "
            "Info, Decrypt Database) before converting into it");
    if (!h.Password.empty()) throw Exception("Not a valid password.");
    if (h.DatabaseKey != 0)
        file.Fail(
            "the database is encoded; decode it in Access (Tools, Security, Encode/Decode "
            "Database) "
            "before converting into it");
    return h;
}

}  // namespace jet
