/*
 * Lists the script hashes a built page needs, each computed by an openssl pipeline and written as
 * "'sha256-<base64>'". The bundle named by the first script tag with src="/..." comes first,
 * resolved under dist. Then comes each inline script body, written to a scratch file while scratch
 * is in scope.
 */
#include "support/page_hashes.hpp"

#include "support/files.hpp"

#include <regex>

namespace pelmox::test {

std::vector<std::string> page_script_sources(const std::filesystem::path& dist) {
  const std::string html = read_file(dist / "index.html");
  TempFolder scratch("pelmox-page-scripts");
  std::vector<std::filesystem::path> scripts;
  std::smatch bundle;
  if (std::regex_search(html, bundle, std::regex(R"re(<script\b[^>]*\bsrc="/([^"]+)")re")))
    scripts.push_back(dist / bundle[1].str());
  static const std::regex tag(R"re(<script\b([^>]*)>([\s\S]*?)</script>)re");
  for (auto it = std::sregex_iterator(html.begin(), html.end(), tag); it != std::sregex_iterator(); ++it) {
    if ((*it)[1].str().find("src=") != std::string::npos) continue;
    // Named by the list's size, so when a bundle was found the first inline script is inline-1.
    std::filesystem::path body = scratch.path() / ("inline-" + std::to_string(scripts.size()));
    write_file(body, (*it)[2].str());
    scripts.push_back(body);
  }
  std::vector<std::string> sources;
  for (const auto& script : scripts)
    sources.push_back("'sha256-" +
                      shell_output("openssl dgst -sha256 -binary '" + script.string() + "' | openssl base64 -A") + "'");
  return sources;
}

}  // namespace pelmox::test
