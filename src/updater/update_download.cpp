/*
 * Downloads, verifies and hands over the pending update's installer. install_update takes the
 * updater's download lock, copies the pending update whose tag matches, and runs
 * download_and_verify on the blocking pool. That step locks the updates folder, fetches the
 * checksum list when there is one, and streams the installer into a new file while hashing it. It
 * then checks the hash against the list and the release digest, and finally checks the executable
 * header. download_asset carries both fetches over an UpdateHttpClient. After the download,
 * install_update takes the setup and backend locks, stops the scanner, clears the link session and
 * opens the installer; only once the installer has started does it mark the backend as updating,
 * keep the file and call exit_program.
 */
#include "updater/update_download.hpp"

#include "backend_manager/launcher.hpp"
#include "backend_manager/lifecycle.hpp"
#include "platform/ascii.hpp"
#include "platform/directory.hpp"
#include "platform/sha256.hpp"
#include "platform/shell.hpp"
#include "updater/checksums.hpp"
#include "updater/pe_header.hpp"
#include "updater/updates_folder.hpp"

#include <array>
#include <filesystem>
#include <system_error>

namespace pelmox::updater {
namespace {

using framework::ErrorKind;
using framework::fail;
using framework::Failure;
using framework::Result;

// Checks the executable header of the written installer of `size` bytes.
Result<void> check_executable(const platform::NewFile& file, std::uint64_t size) {
  // Every byte went out through write(2): nothing is buffered on our side to flush.
  std::array<std::uint8_t, kDosHeaderSize> header{};
  // The header is read back from the file just written; a short read counts as a save failure, not
  // as a malformed installer.
  if (!file.read_exactly_at(0, header)) return fail(ErrorKind::io, kSaveFailedText);
  // pe_signature_offset judges the header together with the file's size; getting no offset means
  // the file is not an installer.
  auto offset = pe_signature_offset(header, size);
  if (!offset) return fail(ErrorKind::malformed, kNotAnInstallerText);
  std::array<std::uint8_t, 4> signature{};
  // The four bytes at that offset must be the PE signature itself.
  if (!file.read_exactly_at(*offset, signature)) return fail(ErrorKind::io, kSaveFailedText);
  if (!is_pe_signature(signature)) return fail(ErrorKind::malformed, kNotAnInstallerText);
  return {};
}

// The checksum list's text, at most its asset's size, read whole; then the installer's line.
Result<std::string> fetch_listed_checksum(const UpdateHttpClient& client, const Asset& list, const Asset& installer) {
  std::string text;
  auto read =
      download_asset(client, list, kChecksumListLimit, [&](std::span<const std::uint8_t> piece) -> Result<void> {
        // The text may not grow past the size the release declares, and check_asset_size has
        // already capped that size at kChecksumListLimit, so at most 1 MiB is ever held here.
        if (text.size() + piece.size() > list.size) return fail(ErrorKind::malformed, kChecksumListTooLongText);
        text.append(reinterpret_cast<const char*>(piece.data()), piece.size());
        return {};
      });
  if (!read) return read.failure();
  std::optional<std::string> found;
  // Only a list exactly as long as declared and valid as UTF-8 is searched. A body of 900 bytes
  // against a declared 1000 leaves found empty and ends with kNoListedChecksumText.
  if (text.size() == list.size && is_valid_utf8(text)) found = find_installer_checksum(text, installer.name);
  if (!found) return fail(ErrorKind::malformed, kNoListedChecksumText);
  return std::move(*found);
}

// Streams the installer into `file`, hashing as it goes; gives the SHA-256.
Result<std::string> fetch_installer(const UpdateHttpClient& client, const Asset& installer,
                                    const platform::NewFile& file, const InstallHost& host) {
  platform::Sha256 hash;
  // A hasher that failed to set up ends the work before any byte is fetched.
  if (!hash.ok()) return fail(ErrorKind::internal, kSaveFailedText);
  std::uint64_t downloaded = 0;
  auto last_event = std::chrono::steady_clock::now();
  // Runs once the answer's head is accepted. It restarts the progress clock, so the first timed
  // event comes kProgressInterval after the body begins, and it reports 0 of the total at once.
  auto started = [&] {
    last_event = std::chrono::steady_clock::now();
    if (host.progress) host.progress({0, installer.size});
  };
  auto on_piece = [&](std::span<const std::uint8_t> piece) -> Result<void> {
    downloaded += piece.size();
    // The count is checked before hashing and writing, so no byte beyond the release's size
    // reaches the file; for a 1000-byte asset, the piece that brings the count to 1001 or more
    // fails.
    if (downloaded > installer.size) return fail(ErrorKind::malformed, kInstallerTooLongText);
    hash.update(piece);
    if (!file.write_all(std::string_view(reinterpret_cast<const char*>(piece.data()), piece.size()))) {
      return fail(ErrorKind::io, kSaveFailedText);
    }
    auto now = std::chrono::steady_clock::now();
    // Events are throttled to at most one per 125 ms however small the pieces are; the final full
    // count is sent by download_and_verify after the checks.
    if (now - last_event >= kProgressInterval) {
      last_event = now;
      if (host.progress) host.progress({downloaded, installer.size});
    }
    return {};
  };
  auto read = download_asset(client, installer, kInstallerLimit, on_piece, started);
  if (!read) return read.failure();
  // A body that ended without error but short of the release's size still fails here.
  if (downloaded != installer.size) return fail(ErrorKind::malformed, kInstallerIncompleteText);
  std::string actual = hash.hex();
  // An empty hex string marks a hasher failure at the end.
  if (actual.empty()) return fail(ErrorKind::internal, kSaveFailedText);
  return actual;
}

// The file work of the installation, on the blocking pool: the folder and its lock, the list,
// the installer and its checks. Gives the verified installer, still locked in its folder.
struct Downloaded {
  LockedUpdatesFolder folder;
  platform::NewFile installer;
};

Result<Downloaded> download_and_verify(const PendingUpdate& update, const UpdateTransport& transport,
                                       const InstallHost& host) {
  auto folder = updates_dir();
  if (!folder) return folder.failure();
  std::error_code error;
  // create_directories reports no error when the folder already exists, so only a real failure
  // stops here.
  std::filesystem::create_directories(folder.value(), error);
  if (error) return fail(ErrorKind::io, kFolderCreateFailedText);
  // The installer is made through the locked folder's own descriptor: it lands in the folder
  // that the clean-up of another instance keeps away from, never behind a link.
  auto locked = lock_updates_dir(folder.value());
  if (!locked) return fail(ErrorKind::busy, kFolderBusyText);
  auto client = update_http_client(transport);
  if (!client) return client.failure();

  // The listed checksum is fetched before the installer, so a list that lacks the installer's line
  // fails without the large download.
  std::optional<std::string> expected;
  if (update.checksums) {
    auto listed = fetch_listed_checksum(*client.value(), *update.checksums, update.installer);
    if (!listed) return listed.failure();
    expected = std::move(listed.value());
  }

  auto file = locked->folder.create_file(kInstallerPrefix, kInstallerRandomLetters, kInstallerSuffix);
  if (!file) return fail(ErrorKind::io, kSaveFailedText);
  auto actual = fetch_installer(*client.value(), update.installer, file.value(), host);
  if (!actual) return actual.failure();
  // When both a list line and a release digest exist, both must agree with the hash: the list's
  // line compared exactly, the digest ignoring ASCII case. install_update has already ensured that
  // at least one of them exists.
  if (expected && *expected != actual.value()) return fail(ErrorKind::malformed, kChecksumMismatchText);
  if (auto digest = sha256_digest(update.installer.digest);
      digest && !platform::equal_ignoring_ascii_case(*digest, actual.value())) {
    return fail(ErrorKind::malformed, kChecksumMismatchText);
  }
  // The header is checked only after the hashes matched, on bytes already verified.
  if (auto executable = check_executable(file.value(), update.installer.size); !executable) return executable.failure();
  // The final full-count event is sent only after every check has passed.
  if (host.progress) host.progress({update.installer.size, update.installer.size});
  // The write handle is closed before the file is handed on to be started; the NewFile and the
  // locked folder travel back together in Downloaded.
  file->close();
  return Downloaded{std::move(locked.value()), std::move(file.value())};
}

}  // namespace

nlohmann::ordered_json download_progress_json(const DownloadProgress& progress) {
  nlohmann::ordered_json json;
  json["downloaded"] = progress.downloaded;
  json["total"] = progress.total;
  return json;
}

std::string download_failed_text(std::string_view asset_name) {
  return "Не удалось скачать " + std::string(asset_name) + " с сервера обновлений.";
}

Result<void> check_asset_size(std::uint64_t size, std::uint64_t limit) {
  // A size of 0 or above the limit is refused before any request is made; for the installer that
  // limit is 512 MiB (536,870,912 bytes).
  if (size == 0 || size > limit) return fail(ErrorKind::malformed, kBadAssetSizeText);
  return {};
}

std::optional<std::string_view> sha256_digest(const std::optional<std::string>& digest) {
  // The digest must be longer than the prefix: "sha256:" alone gives nothing, while "sha256:ab12"
  // gives "ab12". The returned view points into the caller's string, which must outlive it.
  if (!digest || digest->size() <= kDigestPrefix.size() || !digest->starts_with(kDigestPrefix)) return std::nullopt;
  return std::string_view(*digest).substr(kDigestPrefix.size());
}

Result<void> download_asset(const UpdateHttpClient& client, const Asset& asset, std::uint64_t limit,
                            const std::function<Result<void>(std::span<const std::uint8_t>)>& on_piece,
                            const std::function<void()>& on_started) {
  if (auto size = check_asset_size(asset.size, limit); !size) return size;
  UpdateRequest request;
  request.url = asset.browser_download_url.text;
  UpdateReceiver receiver;
  // Any 4xx or 5xx status fails as rejected with the asset's name, and a Content-Length other than
  // the release size fails before any body byte is taken. on_started runs only after both checks
  // pass.
  receiver.on_head = [&asset, &on_started](const UpdateHead& head) -> Result<void> {
    if (head.status >= 400 && head.status <= 599) return fail(ErrorKind::rejected, download_failed_text(asset.name));
    if (head.content_length && *head.content_length != asset.size) {
      return fail(ErrorKind::malformed, kLengthMismatchText);
    }
    if (on_started) on_started();
    return {};
  };
  receiver.on_body = on_piece;
  UpdateOutcome outcome = client.get(request, receiver);
  // No answer at all becomes unavailable with the asset's name; the client's own failure text is
  // dropped.
  if (!outcome) return fail(ErrorKind::unavailable, download_failed_text(asset.name));
  const Result<void>& body = outcome->body;
  // A body cut off by the network keeps libcurl's text between kInterruptedPrefix and a closing
  // parenthesis. The receiver's own failures pass through with their kind unchanged.
  if (!body && (body.kind() == ErrorKind::unavailable || body.kind() == ErrorKind::timed_out)) {
    return fail(ErrorKind::unavailable, std::string(kInterruptedPrefix) + body.error() + ").");
  }
  return body;  // complete, or the receiver's own reason to stop
}

runtime::Task<Result<void>> install_update(const InstallHost& host, UpdaterState& updater,
                                           python_environment::EnvironmentState& environment,
                                           backend_manager::ScannerProcessState& process,
                                           backend_manager::ScannerLinkState& link, std::string tag,
                                           const UpdateTransport& transport) {
  // Only an installed copy can update itself; this is checked before any lock is taken.
  if (!environment.paths.installed) co_return fail(ErrorKind::unsupported, kNotInstalledText);
  // The download lock lives in this coroutine's frame until it ends, so a second request fails as
  // busy instead of queueing.
  auto downloading = updater.download_lock.try_lock();
  if (!downloading) co_return fail(ErrorKind::busy, kAlreadyDownloadingText);

  std::optional<PendingUpdate> update;
  {
    // The pending update is copied out under its lock, which is released at the closing brace,
    // before the download starts.
    auto pending = co_await updater.pending.lock();
    if (*pending && (*pending)->release.tag == tag) update = **pending;
  }
  if (!update) co_return fail(ErrorKind::invalid_input, kCheckFirstText);
  // Refused before any download when the release offers neither a checksum list nor a "sha256:"
  // digest.
  if (!update->checksums && !sha256_digest(update->installer.digest)) {
    co_return fail(ErrorKind::rejected, kNoChecksumOfferedText);
  }

  // The lambda captures by reference, which holds because this coroutine awaits the blocking call
  // before going on.
  auto downloaded = co_await runtime::blocking([&] { return download_and_verify(*update, transport, host); });
  if (!downloaded) co_return downloaded.failure();

  // Hand-over. The Python setup may not be interrupted; the backend lock stays held from the
  // scanner's stop to the installer's start, so no start slips in between.
  auto setup = environment.setup_lock.try_lock();
  if (!setup) co_return fail(ErrorKind::busy, kSetupRunningText);
  auto backend = co_await process.backend.lock();
  // The child is moved out and its slot reset while the backend lock is held; if stopping fails,
  // the slot stays empty.
  std::optional<backend_manager::BackendProcess> child = std::move(backend->child);
  backend->child.reset();
  const bool had_child = child.has_value();
  if (had_child) {
    bool stopped = true;
    try {
      // Any exception from stopping becomes kStopIncompleteText.
      co_await runtime::blocking([&] { backend_manager::stop_scanner_process(std::move(*child)); });
    } catch (...) {
      stopped = false;
    }
    if (!stopped) co_return fail(ErrorKind::internal, backend_manager::kStopIncompleteText);
  }
  {
    auto session = co_await link.session.lock();
    session->clear();
  }

  const std::string installer = downloaded->installer.path().string();
  // If the shell refuses, the backend lock is dropped first so that start_scanner can take it, and
  // the scanner is restarted only if one was running; the restart's result is ignored.
  if (!platform::open_installer(installer, kInstallerParameters)) {
    backend.unlock();
    if (had_child) (void)co_await backend_manager::start_scanner(environment, process, link, false);
    co_return fail(ErrorKind::process, kShellRefusedText);
  }
  // The updating flag is set while the backend lock is still held, before both locks are released.
  backend->updating = true;
  backend.unlock();
  setup->unlock();
  // The file is kept only once its installer has started.
  downloaded->installer.keep();
  if (host.exit_program) host.exit_program();
  co_return Result<void>();
}

}  // namespace pelmox::updater
