// Downloading, verifying and starting the pending update's installer: the checksum list, the
// streamed installer (hashed while it is written, never held in memory), its size, SHA-256 and
// executable header, then the hand-over: the scanner stopped, the installer started, the
// program ended.
#pragma once

#include "backend_manager/scanner_state.hpp"
#include "framework/result.hpp"
#include "framework/runtime/runtime.hpp"
#include "python_environment/environment_state.hpp"
#include "updater/update_http_client.hpp"
#include "updater/updater_state.hpp"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace pelmox::updater {

inline constexpr std::string_view kNotInstalledText = "Установка обновлений доступна в версии Pelmox из установщика.";
inline constexpr std::string_view kAlreadyDownloadingText = "Обновление уже скачивается.";
inline constexpr std::string_view kCheckFirstText = "Сначала проверьте наличие обновления.";
inline constexpr std::string_view kFolderCreateFailedText = "Не удалось создать папку обновлений.";
inline constexpr std::string_view kFolderBusyText = "Папка обновлений занята или недоступна.";
inline constexpr std::string_view kBadAssetSizeText = "Недопустимый размер файла в релизе.";
inline constexpr std::string_view kLengthMismatchText = "Размер файла не совпадает с данными релиза.";
inline constexpr std::string_view kInterruptedPrefix = "Скачивание обновления прервано (";
inline constexpr std::string_view kChecksumListTooLongText = "Неверный размер SHA256SUMS.txt.";
inline constexpr std::string_view kNoListedChecksumText = "В SHA256SUMS.txt нет контрольной суммы установщика.";
inline constexpr std::string_view kInstallerTooLongText = "Размер установщика превышает размер из релиза.";
inline constexpr std::string_view kInstallerIncompleteText = "Установщик скачан не полностью.";
inline constexpr std::string_view kChecksumMismatchText = "Контрольная сумма установщика не совпадает.";
inline constexpr std::string_view kSaveFailedText = "Не удалось сохранить или проверить установщик.";
inline constexpr std::string_view kNotAnInstallerText = "Загруженный файл не является установщиком Windows.";
inline constexpr std::string_view kSetupRunningText = "Дождитесь окончания настройки Python.";
inline constexpr std::string_view kShellRefusedText = "Не удалось открыть установщик Pelmox.";
// An installer is never started unchecked: a release must give its SHA-256 one way or the other.
inline constexpr std::string_view kNoChecksumOfferedText =
    "В релизе нет контрольной суммы установщика (SHA256SUMS.txt или sha256), поэтому его нельзя проверить и "
    "установить.";

inline constexpr std::uint64_t kChecksumListLimit = 1'048'576;
inline constexpr std::uint64_t kInstallerLimit = 536'870'912;
inline constexpr std::chrono::milliseconds kProgressInterval{125};
inline constexpr std::string_view kInstallerParameters = "/P /UPDATE /R";
inline constexpr std::string_view kProgressEvent = "update-download-progress";
inline constexpr std::string_view kDigestPrefix = "sha256:";

// The payload of "update-download-progress".
struct DownloadProgress {
  std::uint64_t downloaded = 0;
  std::uint64_t total = 0;
};
nlohmann::ordered_json download_progress_json(const DownloadProgress& progress);

// "Не удалось скачать <name> с сервера обновлений."
std::string download_failed_text(std::string_view asset_name);

// Whether the release's size for an asset can be downloaded under `limit` (0 never can).
framework::Result<void> check_asset_size(std::uint64_t size, std::uint64_t limit);

// The SHA-256 part of an installer's digest ("sha256:" and more), or nothing for other forms.
std::optional<std::string_view> sha256_digest(const std::optional<std::string>& digest);

// Downloads `asset` (blocking): `on_started` once the answer's head is accepted, then each
// piece of the body to `on_piece`, whose failure ends the download with it. Fails with the texts
// above for a bad size, a failed request or status, a declared length other than the asset's
// size, or a broken body.
framework::Result<void> download_asset(
    const UpdateHttpClient& client, const Asset& asset, std::uint64_t limit,
    const std::function<framework::Result<void>(std::span<const std::uint8_t>)>& on_piece,
    const std::function<void()>& on_started = {});

// What the installation tells the application: its progress, and that the program must end
// now (the installer has started).
struct InstallHost {
  std::function<void(const DownloadProgress&)> progress;
  std::function<void()> exit_program;
};

// The whole installation of the pending update whose tag is `tag`, over `transport` (tests pass
// their own). Success means the installer runs and `exit_program` was called.
runtime::Task<framework::Result<void>> install_update(const InstallHost& host, UpdaterState& updater,
                                                      python_environment::EnvironmentState& environment,
                                                      backend_manager::ScannerProcessState& process,
                                                      backend_manager::ScannerLinkState& link, std::string tag,
                                                      const UpdateTransport& transport);

}  // namespace pelmox::updater
