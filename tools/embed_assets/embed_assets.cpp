// Build-time tool: turns a built front end (a dist folder) into a C++ source file holding every
// file as one raw Brotli stream, sorted by path for an exact-match lookup, plus the SHA-256
// (Base64) script sources for the content security policy: the page's script bundles, then
// its inline scripts.
//
//   embed_assets <dist dir> <output .cpp> [window icon .png]
//
// The optional PNG is stored plain as the windows' icon (window_icon_png()).
#include <brotli/encode.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::string brotli(const std::string& plain) {
  std::string out(BrotliEncoderMaxCompressedSize(plain.size()) + 1024, '\0');
  std::size_t size = out.size();
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, plain.size(),
                             reinterpret_cast<const std::uint8_t*>(plain.data()), &size,
                             reinterpret_cast<std::uint8_t*>(out.data()))) {
    throw std::runtime_error("brotli compression failed");
  }
  out.resize(size);
  return out;
}

std::string sha256_base64(const std::string& data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (!EVP_Digest(data.data(), data.size(), digest, &length, EVP_sha256(), nullptr)) {
    throw std::runtime_error("sha256 failed");
  }
  std::string out(4 * ((length + 2) / 3) + 1, '\0');
  int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), digest, static_cast<int>(length));
  out.resize(static_cast<std::size_t>(written));
  return out;
}

// Paths of the scripts that index.html loads ("/assets/index-….js").
std::set<std::string> page_scripts(const std::string& html) {
  std::set<std::string> paths;
  static const std::regex script(R"re(<script\b[^>]*\bsrc\s*=\s*"([^"]+)")re", std::regex::icase);
  for (auto it = std::sregex_iterator(html.begin(), html.end(), script); it != std::sregex_iterator(); ++it) {
    std::string src = (*it)[1].str();
    if (src.starts_with("./")) src.erase(0, 1);
    if (!src.starts_with("/")) src.insert(0, "/");
    paths.insert(src);
  }
  return paths;
}

// The bodies of the page's inline scripts (those without a src), which the policy admits by
// their hashes alone.
std::vector<std::string> inline_scripts(const std::string& html) {
  std::vector<std::string> bodies;
  static const std::regex script(R"re(<script\b([^>]*)>([\s\S]*?)</script>)re", std::regex::icase);
  static const std::regex src(R"re(\bsrc\s*=)re", std::regex::icase);
  for (auto it = std::sregex_iterator(html.begin(), html.end(), script); it != std::sregex_iterator(); ++it) {
    if (std::regex_search((*it)[1].str(), src)) continue;
    bodies.push_back((*it)[2].str());
  }
  return bodies;
}

std::string cpp_string(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

constexpr std::size_t kScriptBudget = 1014030;

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::cerr << "usage: embed_assets <dist dir> <output .cpp> [window icon .png]\n";
    return 2;
  }
  try {
    const fs::path dist = argv[1];
    struct Entry {
      std::string path;
      std::string plain;
      std::string stored;
    };
    std::vector<Entry> entries;
    for (const auto& item : fs::recursive_directory_iterator(dist)) {
      if (!item.is_regular_file()) continue;
      std::string rel = "/" + fs::relative(item.path(), dist).generic_string();
      std::string plain = read_file(item.path());
      entries.push_back({rel, plain, brotli(plain)});
    }
    if (entries.empty()) throw std::runtime_error("no files in " + dist.string());
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.path < b.path; });

    std::vector<std::string> hashes;
    auto index = std::find_if(entries.begin(), entries.end(), [](const Entry& e) { return e.path == "/index.html"; });
    if (index != entries.end()) {
      for (const std::string& script : page_scripts(index->plain)) {
        auto found = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.path == script; });
        if (found == entries.end()) continue;
        hashes.push_back("'sha256-" + sha256_base64(found->plain) + "'");
        // The page's script is the one asset whose size is watched (three.js is imported only as
        // far as the viewer needs it).
        std::cout << "script bundle " << script << ": " << found->plain.size() << " bytes plain (target at most "
                  << kScriptBudget << "), " << found->stored.size() << " bytes Brotli\n";
      }
      for (const std::string& body : inline_scripts(index->plain)) {
        hashes.push_back("'sha256-" + sha256_base64(body) + "'");
      }
    }

    std::ostringstream out;
    out << "// Generated by tools/embed_assets from " << dist.generic_string() << ". Do not edit.\n"
        << "#include \"framework/assets.hpp\"\n\n#include <array>\n\nnamespace {\n\n";
    for (std::size_t i = 0; i < entries.size(); ++i) {
      out << "alignas(16) const std::uint8_t stored_" << i << "[] = {";
      const std::string& bytes = entries[i].stored;
      for (std::size_t j = 0; j < bytes.size(); ++j) {
        if (j % 24 == 0) out << "\n";
        out << static_cast<unsigned>(static_cast<unsigned char>(bytes[j])) << ',';
      }
      out << "\n};\n";
    }
    out << "\nconst std::array<pelmox::framework::EmbeddedFile, " << entries.size() << "> files{{\n";
    for (std::size_t i = 0; i < entries.size(); ++i) {
      out << "    {" << cpp_string(entries[i].path) << ", stored_" << i << ", " << entries[i].stored.size() << ", "
          << entries[i].plain.size() << "},\n";
    }
    out << "}};\n\n";
    out << "const std::array<std::string_view, " << hashes.size() << "> script_hashes{{";
    for (const auto& hash : hashes) out << cpp_string(hash) << ", ";
    out << "}};\n\n";
    std::string icon = argc == 4 ? read_file(argv[3]) : std::string();
    out << "const std::uint8_t icon_png[] = {";
    for (std::size_t j = 0; j < icon.size(); ++j) {
      if (j % 24 == 0) out << "\n";
      out << static_cast<unsigned>(static_cast<unsigned char>(icon[j])) << ',';
    }
    out << "0};\n\n}  // namespace\n\n"
        << "namespace pelmox::generated {\n\n"
        << "const framework::EmbeddedAssets& embedded_assets() {\n"
        << "  static const framework::EmbeddedAssets assets{files, script_hashes};\n"
        << "  return assets;\n}\n\n"
        << "std::span<const std::uint8_t> window_icon_png() { return {icon_png, " << icon.size() << "}; }\n\n"
        << "}  // namespace pelmox::generated\n";

    // Write only when the text changed, so an unchanged front end does not rebuild the program.
    const fs::path target = argv[2];
    std::string text = out.str();
    if (!fs::exists(target) || read_file(target) != text) {
      std::ofstream file(target, std::ios::binary | std::ios::trunc);
      file << text;
      if (!file) throw std::runtime_error("cannot write " + target.string());
    }
    return 0;
  } catch (const std::exception& error) {
    std::cerr << "embed_assets: " << error.what() << "\n";
    return 1;
  }
}
