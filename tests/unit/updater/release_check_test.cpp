// The release check against a fake release server over real TLS on loopback: the requests of
// both modes, the answers that keep or drop the pending update, the failure texts, redirects
// and certificates.
#include "updater/release_check.hpp"
#include "updater/download_url_policy.hpp"

#include "support/release_server.hpp"
#include "support/run_task.hpp"
#include "support/update_hosts_served.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using namespace pelmox::updater;
using nlohmann::json;
using pelmox::testing::ReleaseServer;
using pelmox::testing::run_task;
using pelmox::testing::update_hosts_served;

// Builds a release answer with the given tag and two installer assets, x64 and arm64, that both
// point at `installer_url`; the check reads `body` as the notes and does not echo the assets in
// its answer.
json release(const std::string& tag, const std::string& installer_url) {
  return {{"tag_name", tag},
          {"body", "Исправления"},
          {"published_at", "2026-12-01T10:00:00Z"},
          {"assets",
           {{{"name", "pelmox-x64-setup.exe"}, {"size", 4096}, {"browser_download_url", installer_url}},
            {{"name", "pelmox-arm64-setup.exe"}, {"size", 4096}, {"browser_download_url", installer_url}}}}};
}

// Wraps a JSON answer as a route for the fake server, serialized to text with a status, 200 unless
// given; other routes are written by hand with `redirect`, `status` or `drop_after` keys.
json route_of(const json& body, int status = 200) { return {{"status", status}, {"body", body.dump()}}; }

class ReleaseCheck : public ::testing::Test {
 protected:
  // One server serves the whole suite; `evil.example` is handed to `update_hosts_served` beside
  // the update hosts so that tests can point redirects and download addresses at it.
  static void SetUpTestSuite() { server_ = new ReleaseServer(update_hosts_served({"evil.example"})); }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  // Each test starts in manifest mode with an empty journal, so request counts cover only its own
  // calls, and with a transport that trusts this run's authority and connects to the loopback
  // server without a proxy.
  void SetUp() override {
    ASSERT_TRUE(server_->running());
    ::unsetenv("PELMOX_UPDATE_REPO");
    server_->clear_journal();
    transport_.ca_file = server_->ca_file();
    transport_.connect_to = server_->connect_to();
    transport_.proxy = "";
  }

  // Drives the whole update check to completion from the test thread; the result holds either the
  // answer JSON or the user-facing error text.
  pelmox::framework::Result<nlohmann::ordered_json> check() { return run_task(run_update_check(updater_, transport_)); }
  // The pending update sits behind an async lock, so even a read has to run as a task; it yields
  // nullopt when nothing is pending.
  std::optional<std::string> pending_tag() {
    auto read = [&]() -> pelmox::runtime::Task<std::optional<std::string>> {
      auto pending = co_await updater_.pending.lock();
      if (!*pending) co_return std::nullopt;
      co_return (*pending)->release.tag;
    };
    return run_task(read());
  }
  // Puts a pending v0.4.0 in place through a manifest check.
  void find_an_update() {
    ::unsetenv("PELMOX_UPDATE_REPO");
    server_->set_routes({{"/downloads/latest.json", route_of(release("v0.4.0", manifest_file()))}});
    ASSERT_TRUE(check());
    ASSERT_EQ(pending_tag(), "v0.4.0");
    // Cleared so that the calling test sees only its own requests in the journal.
    server_->clear_journal();
  }
  static std::string manifest_address() { return "https://" + update_hosts().download + "/downloads/latest.json"; }
  static std::string manifest_file() {
    return "https://" + update_hosts().download + "/downloads/pelmox-x64-setup.exe";
  }

  static inline ReleaseServer* server_ = nullptr;
  UpdaterState updater_;
  UpdateTransport transport_;
};

// Manifest mode makes exactly one request, to the download host, with the app's user agent and
// no-cache, but with neither GitHub's accept type nor an accept-encoding header.
TEST_F(ReleaseCheck, ManifestModeAsksTheMakersManifestWithoutCaching) {
  server_->set_routes({{"/downloads/latest.json", route_of(release("v0.4.0", manifest_file()))}});
  auto answer = check();
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(answer.value().dump(), R"({"current_version":"0.3.1","release":{"tag":"v0.4.0","notes":"Исправления",)"
                                   R"("published_at":"2026-12-01T10:00:00Z"}})");
  EXPECT_EQ(pending_tag(), "v0.4.0");

  auto journal = server_->journal();
  ASSERT_EQ(journal.size(), 1u);
  EXPECT_EQ(journal[0]["path"], "/downloads/latest.json");
  EXPECT_EQ(journal[0]["host"], update_hosts().download);
  const auto& headers = journal[0]["headers"];
  EXPECT_EQ(headers["user-agent"], "Pelmox/0.3.1");
  EXPECT_EQ(headers["cache-control"], "no-cache");
  EXPECT_NE(headers.value("accept", ""), "application/vnd.github+json");
  EXPECT_FALSE(headers.contains("accept-encoding"));  // no automatic decompression
}

// The repository name is taken with its surrounding spaces trimmed, and a 404 counts as "no
// release": the check succeeds with a null release and drops the update found before.
TEST_F(ReleaseCheck, RepositoryModeAsksGithubAndA404DropsTheEarlierUpdate) {
  find_an_update();
  ::setenv("PELMOX_UPDATE_REPO", "  owner/repo ", 1);
  auto answer = check();  // no route: 404
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(answer.value().dump(), R"({"current_version":"0.3.1","release":null})");
  EXPECT_EQ(pending_tag(), std::nullopt);

  auto journal = server_->journal();
  ASSERT_EQ(journal.size(), 1u);
  EXPECT_EQ(journal[0]["path"], "/repos/owner/repo/releases/latest");
  EXPECT_EQ(journal[0]["host"], update_hosts().github_api);
  EXPECT_EQ(journal[0]["headers"]["accept"], "application/vnd.github+json");
  EXPECT_EQ(journal[0]["headers"]["user-agent"], "Pelmox/0.3.1");
  EXPECT_FALSE(journal[0]["headers"].contains("cache-control"));

  // A release of another repository's address is not accepted in this mode.
  const std::string theirs = "https://" + update_hosts().github_web + "/other/repo/releases/download/v0.4.0/x.exe";
  server_->set_routes({{"/repos/owner/repo/releases/latest", route_of(release("v0.4.0", theirs))}});
  auto refused = check();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), kBadDownloadUrlText);
  // The owner and repository in a download address match regardless of case: `Owner/Repo` is
  // accepted for `owner/repo`.
  const std::string ours = "https://" + update_hosts().github_web + "/Owner/Repo/releases/download/v0.4.0/x.exe";
  server_->set_routes({{"/repos/owner/repo/releases/latest", route_of(release("v0.4.0", ours))}});
  EXPECT_TRUE(check());
  EXPECT_EQ(pending_tag(), "v0.4.0");
}

TEST_F(ReleaseCheck, FailuresGiveTheirTextsAndKeepThePendingUpdate) {
  find_an_update();
  struct Case {
    json route;
    std::string text;
  };
  // A release whose only asset is not an installer fails with its own text, while one with no
  // assets at all counts as unreadable.
  json no_installer = release("v0.5.0", manifest_file());
  no_installer["assets"] =
      json::array({{{"name", "notes.txt"}, {"size", 1}, {"browser_download_url", manifest_file()}}});
  json missing_assets = release("v0.5.0", manifest_file());
  missing_assets.erase("assets");
  // Each case pairs a server route with the exact text the check must fail with: HTTP refusals,
  // unreadable bodies (malformed, missing assets, one byte over the limit, cut off), an upper-case
  // tag, a foreign download host and a redirect to a foreign host.
  const Case cases[] = {
      {route_of(json::object(), 403),
       "Сервер отклонил проверку обновлений (HTTP status client error (403 Forbidden) for url (" + manifest_address() +
           "))."},
      // Refused after a redirect: the text names the address asked for, not the one that answered.
      {{{"redirect", "/moved/latest.json"}, {"status", 302}},
       "Сервер отклонил проверку обновлений (HTTP status client error (403 Forbidden) for url (" + manifest_address() +
           "))."},
      {route_of(json::object(), 503),
       "Сервер отклонил проверку обновлений (HTTP status server error (503 Service Unavailable) for url (" +
           manifest_address() + "))."},
      {{{"body", "{not json"}}, std::string(kUnreadableReleaseText)},
      {route_of(missing_assets), std::string(kUnreadableReleaseText)},
      {{{"body", std::string(kReleaseBodyLimit + 1, ' ')}}, std::string(kUnreadableReleaseText)},
      {{{"body", "{}"}, {"drop_after", 1}}, std::string(kUnreadableReleaseText)},
      {route_of(release("V0.5.0", manifest_file())), std::string(kBadVersionText)},
      {route_of(no_installer), std::string(kNoInstallerText)},
      {route_of(release("v0.5.0", "https://evil.example/downloads/x.exe")), std::string(kBadDownloadUrlText)},
      {{{"redirect", "https://evil.example/downloads/latest.json"}}, std::string(kUnreachableText)},
  };
  for (const auto& c : cases) {
    // `/moved/latest.json` always answers 403, so the redirect case ends in a refusal whose text
    // must still name the manifest address.
    server_->set_routes({{"/downloads/latest.json", c.route}, {"/moved/latest.json", route_of(json::object(), 403)}});
    auto answer = check();
    ASSERT_FALSE(answer) << c.route.dump().substr(0, 200);
    EXPECT_EQ(answer.error(), c.text);
    EXPECT_EQ(pending_tag(), "v0.4.0");
  }
  // An older or equal release is no update: the pending one goes.
  server_->set_routes({{"/downloads/latest.json", route_of(release("v0.3.1", manifest_file()))}});
  // v0.3.1 equals the running version, so the answer carries a null release and the pending update
  // is dropped.
  EXPECT_EQ(check().value()["release"], nullptr);
  EXPECT_EQ(pending_tag(), std::nullopt);

  ::setenv("PELMOX_UPDATE_REPO", "owner/..", 1);
  // An invalid repository name such as `owner/..` is rejected before any request, which the empty
  // journal shows.
  server_->clear_journal();
  auto bad_repository = check();
  ASSERT_FALSE(bad_repository);
  EXPECT_EQ(bad_repository.error(), kBadRepositoryText);
  EXPECT_TRUE(server_->journal().empty());
}

// Four hops use statuses 301, 307, 308 and 303, and five requests reach the server; `/r2`'s
// relative redirect keeps the host that answered it, so `/r3` is asked of the second
// release-download host.
TEST_F(ReleaseCheck, FollowsFourRedirectsAmongTheKnownHostsButNotAFifthOrAnyOther) {
  const auto& hosts = update_hosts();
  auto at = [](const std::string& host, const std::string& path) { return "https://" + host + path; };
  json routes = {
      {"/downloads/latest.json", {{"redirect", at(hosts.github_release_downloads[0], "/r1")}, {"status", 301}}},
      {"/r1", {{"redirect", at(hosts.github_release_downloads[1], "/r2")}, {"status", 307}}},
      {"/r2", {{"redirect", "/r3"}, {"status", 308}}},  // relative to the answering address
      {"/r3", {{"redirect", at(hosts.download, "/r4")}, {"status", 303}}},
      {"/r4", route_of(release("v0.4.0", manifest_file()))},
  };
  server_->set_routes(routes);
  auto answer = check();
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(pending_tag(), "v0.4.0");
  auto journal = server_->journal();
  ASSERT_EQ(journal.size(), 5u);
  EXPECT_EQ(journal[3]["host"], hosts.github_release_downloads[1]);
  // The final request, after every hop, still carries no-cache.
  EXPECT_EQ(journal[4]["headers"]["cache-control"], "no-cache");

  // One hop more is one too many.
  routes["/r4"] = {{"redirect", at(hosts.github_web, "/r5")}};
  routes["/r5"] = route_of(release("v0.4.0", manifest_file()));
  server_->set_routes(routes);
  server_->clear_journal();
  auto fifth = check();
  ASSERT_FALSE(fifth);
  EXPECT_EQ(fifth.error(), kUnreachableText);
  // The fifth redirect fails the check before it is followed, so the server again sees only five
  // requests.
  EXPECT_EQ(server_->journal().size(), 5u);  // the fifth redirect is never followed

  // At the third hop, a plain-http address, an unknown host and even the known API host are each
  // refused as redirect targets.
  for (const std::string& target :
       {"http://" + hosts.download + "/r4", at("evil.example", "/r4"), at(hosts.github_api, "/r4")}) {
    routes["/r3"] = {{"redirect", target}};
    server_->set_routes(routes);
    auto refused = check();
    ASSERT_FALSE(refused) << target;
    EXPECT_EQ(refused.error(), kUnreachableText);
  }
}

// Without the run's CA file the TLS handshake fails, so no request reaches the server, the check
// reports the server unreachable and no update becomes pending.
TEST_F(ReleaseCheck, ACertificateOutsideTheTrustedStoreFailsTheCheck) {
  server_->set_routes({{"/downloads/latest.json", route_of(release("v0.4.0", manifest_file()))}});
  transport_.ca_file.clear();  // the system's store does not know this run's authority
  auto answer = check();
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), kUnreachableText);
  EXPECT_EQ(pending_tag(), std::nullopt);
  EXPECT_TRUE(server_->journal().empty());
}

}  // namespace
