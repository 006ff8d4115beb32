// Security descriptors on Linux: access to the program's named objects is
// decided by the per-user runtime folder (mode 0700), so a descriptor only
// records what the caller asked for.
#include <cstring>
#include <cwctype>
#include <string>

#include "platform/winapi/ISecurityApi.h"
#include "platform/winapi/KernelObjects.h"

namespace ZRWinApi {
namespace {

// Layout of our descriptor block: a fixed head of
// SECURITY_DESCRIPTOR_MIN_LENGTH bytes, then (from SDDL) the text.
struct CDescriptorHead {
    // Set to SECURITY_DESCRIPTOR_REVISION by both constructors here; SetSecurityDescriptorDacl
    // refuses a head whose revision differs.
    BYTE revision;
    BYTE reserved;
    // Holds the SE_ bits defined below.
    WORD control;
    DWORD textLength;  // characters of SDDL text after the head
    // Padding that brings the head up to SECURITY_DESCRIPTOR_MIN_LENGTH.
    BYTE unused[12];
};
// InitializeSecurityDescriptor copies a whole head into a caller buffer of the minimum length, so
// the head must be exactly that size.
static_assert(sizeof(CDescriptorHead) == SECURITY_DESCRIPTOR_MIN_LENGTH);

// Bit values within CDescriptorHead::control.
constexpr WORD SE_DACL_PRESENT = 0x0004;
constexpr WORD SE_DACL_DEFAULTED = 0x0008;
constexpr WORD SE_SELF_RELATIVE = 0x8000;

// The shape of SDDL: sections "O:", "G:", "D:", "S:"; the access lists hold
// flags and ACEs "(type;flags;rights;object;inherited object;account)".
bool IsWellFormedSddl(const std::wstring& text)
{
    // Anything shorter than one section tag is rejected. "D:" alone passes, as an access list with
    // no flags or ACEs.
    if (text.size() < 2) return false;
    size_t i = 0;
    while (i < text.size()) {
        // Every section must start with a letter followed by ':'; trailing text that is not a
        // section therefore fails here.
        if (i + 1 >= text.size() || text[i + 1] != L':') return false;
        const wchar_t section = text[i];
        if (section != L'O' && section != L'G' && section != L'D' && section != L'S') return false;
        i += 2;
        if (section == L'O' || section == L'G') {
            size_t start = i;
            while (i < text.size() && !(i + 1 < text.size() && text[i + 1] == L':' && text[i] != L'(')) ++i;
            // An empty owner or group, as in "O:G:...", is rejected.
            if (i == start) return false;
            continue;
        }
        // Flags before the first ACE must be letters only; a digit or symbol fails.
        while (i < text.size() && text[i] != L'(' && !(i + 1 < text.size() && text[i + 1] == L':')) {
            if (!std::iswalpha(text[i])) return false;  // P, AI, AR ...
            ++i;
        }
        // Worked trace for "D:(A;;GA;;;WD)": the close paren is at 13, the ace is "A;;GA;;;WD"
        // with 5 semicolons, i becomes 14, which is the size, so the text is accepted.
        while (i < text.size() && text[i] == L'(') {
            const size_t close = text.find(L')', i);
            if (close == std::wstring::npos) return false;
            const std::wstring ace = text.substr(i + 1, close - i - 1);
            size_t separators = 0;
            for (wchar_t c : ace) separators += c == L';';
            // Exactly six fields, and the first (type) must be non-empty; the other fields may be
            // empty.
            if (separators != 5 || ace.empty() || ace[0] == L';') return false;
            i = close + 1;
        }
    }
    return true;
}

}  // namespace

class CSecurityApi : public ISecurityApi {
public:
    constexpr CSecurityApi() = default;

    // Validates the text, then returns a LocalAlloc'd block of a head followed by the SDDL text
    // and its terminator. descriptorSize is optional.
    BOOL ConvertStringSecurityDescriptorToSecurityDescriptorW(LPCWSTR sddl, DWORD revision,
                                                              PSECURITY_DESCRIPTOR* descriptor,
                                                              PULONG descriptorSize) override
    {
        // A null argument wins over a wrong revision when both apply.
        if (!sddl || !descriptor || revision != SDDL_REVISION_1) {
            SetLastError(!sddl || !descriptor ? ERROR_INVALID_PARAMETER : ERROR_UNKNOWN_REVISION);
            return FALSE;
        }
        const std::wstring text = sddl;
        if (!IsWellFormedSddl(text)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        // For example, the 14-character text above needs the head plus 15 wide characters.
        const SIZE_T size = sizeof(CDescriptorHead) + (text.size() + 1) * sizeof(wchar_t);
        // LPTR gives zeroed memory, so padding in the block is never uninitialised.
        auto* block = static_cast<BYTE*>(LocalAlloc(LPTR, size));
        if (!block) return FALSE;
        CDescriptorHead head{};
        head.revision = SECURITY_DESCRIPTOR_REVISION;
        // Self-relative is always set; DACL-present is set when the text contains "D:" anywhere.
        head.control = SE_SELF_RELATIVE | (text.find(L"D:") != std::wstring::npos ? SE_DACL_PRESENT : 0);
        // Records the length without the terminator, matching the textLength field's comment.
        head.textLength = static_cast<DWORD>(text.size());
        std::memcpy(block, &head, sizeof head);
        std::memcpy(block + sizeof head, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
        *descriptor = block;
        if (descriptorSize) *descriptorSize = static_cast<ULONG>(size);
        return TRUE;
    }

    // Writes a fresh head with a zero control word; the caller's buffer must hold at least
    // SECURITY_DESCRIPTOR_MIN_LENGTH bytes.
    BOOL InitializeSecurityDescriptor(PSECURITY_DESCRIPTOR descriptor, DWORD revision) override
    {
        if (!descriptor) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        if (revision != SECURITY_DESCRIPTOR_REVISION) {
            SetLastError(ERROR_UNKNOWN_REVISION);
            return FALSE;
        }
        CDescriptorHead head{};
        head.revision = static_cast<BYTE>(revision);
        std::memcpy(descriptor, &head, sizeof head);
        return TRUE;
    }

    // The ACL pointer is ignored; only the present and defaulted flags are recorded.
    BOOL SetSecurityDescriptorDacl(PSECURITY_DESCRIPTOR descriptor, BOOL daclPresent, PACL,
                                   BOOL daclDefaulted) override
    {
        if (!descriptor) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        CDescriptorHead head;
        // The head is copied out rather than cast, so the caller's buffer needs no particular
        // alignment.
        std::memcpy(&head, descriptor, sizeof head);
        if (head.revision != SECURITY_DESCRIPTOR_REVISION) {
            SetLastError(ERROR_INVALID_SECURITY_DESCR);
            return FALSE;
        }
        // Both bits are cleared before being set, and defaulted sticks only with present. Example:
        // control 0x8004 with daclPresent FALSE becomes 0x8000.
        head.control = static_cast<WORD>((head.control & ~(SE_DACL_PRESENT | SE_DACL_DEFAULTED)) |
                                         (daclPresent ? SE_DACL_PRESENT : 0) |
                                         (daclPresent && daclDefaulted ? SE_DACL_DEFAULTED : 0));
        std::memcpy(descriptor, &head, sizeof head);
        return TRUE;
    }
};

namespace {
// Constant-initialised, so g_pSecurityApi works from any static initialiser.
constinit CSecurityApi s_securityApi;
}

ISecurityApi* g_pSecurityApi = &s_securityApi;

}  // namespace ZRWinApi
