#pragma once
// Opening web addresses in the user's browser. Only http and https addresses with a host are
// opened; anything else is refused with a log line. The browser is started without a shell.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// Returns true when the address was handed to the opener and it reported success.
bool OpenUrl(std::string_view url);

// Replaces the system launcher (xdg-open, detached); an empty function restores it.
using UrlOpener = std::function<bool(const std::string& url)>;
void SetUrlOpener(UrlOpener opener);

// Addresses opened successfully, in order.
const std::vector<std::string>& OpenedUrls();
void ClearOpenedUrls();

}  // namespace engine
