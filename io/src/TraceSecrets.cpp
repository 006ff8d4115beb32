#include "io/TraceSecrets.h"

#include <openssl/evp.h>

#include <algorithm>
#include <mutex>

#include "platform/utils/StringUtils.h"

namespace ZRIOStack {

namespace {
// The dumps find them all in one pass, so the bound is on memory only; the
// oldest go first.
constexpr size_t kMostSecrets = 4096;

std::mutex& Lock()
{
    static std::mutex lock;
    return lock;
}

std::shared_ptr<const std::vector<std::string>>& Secrets()
{
    static std::shared_ptr<const std::vector<std::string>> secrets = std::make_shared<std::vector<std::string>>();
    return secrets;
}

std::string Hex(std::string_view bytes, const char* digits)
{
    std::string text;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
}
// Without the "=" padding: the padded form and a longer text's start hold it.
std::string Base64(std::string_view bytes)
{
    std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int length =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()),
                        reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    text.resize(static_cast<size_t>(std::max(length, 0)));
    while (!text.empty() && text.back() == '=') text.pop_back();
    return text;
}
}  // namespace

void RegisterTraceSecret(std::string_view bytes)
{
    if (bytes.empty()) return;
    std::lock_guard<std::mutex> guard(Lock());
    const auto& current = *Secrets();
    if (std::find(current.begin(), current.end(), bytes) != current.end()) return;
    // A new list each time: a dump keeps reading the one it took.
    auto next = std::make_shared<std::vector<std::string>>(current);
    if (next->size() >= kMostSecrets) next->erase(next->begin());
    next->emplace_back(bytes);
    Secrets() = std::move(next);
}

void RegisterTraceSecret(const std::wstring& text)
{
    if (text.empty()) return;
    const std::string utf8 = ZRUtils::WideToUtf8(text);
    RegisterTraceSecret(utf8);
    const std::string cp1252 = ZRUtils::WideToCp1252(text);
    if (ZRUtils::Cp1252ToWide(cp1252) == text) {
        RegisterTraceSecret(cp1252);
        RegisterTraceSecret(Base64(cp1252));
    }
    // Binary element values (pass phrases, keys) go as hex digits.
    RegisterTraceSecret(Hex(utf8, "0123456789ABCDEF"));
    RegisterTraceSecret(Hex(utf8, "0123456789abcdef"));
    RegisterTraceSecret(Base64(utf8));
}

void ForgetTraceSecrets()
{
    std::lock_guard<std::mutex> guard(Lock());
    Secrets() = std::make_shared<std::vector<std::string>>();
}

std::shared_ptr<const std::vector<std::string>> RegisteredTraceSecrets()
{
    std::lock_guard<std::mutex> guard(Lock());
    return Secrets();
}

}  // namespace ZRIOStack
