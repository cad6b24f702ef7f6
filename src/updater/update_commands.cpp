/*
 * Connects the page's two update commands to the updater with the default UpdateTransport, which
 * has an empty ca_file, no connect_to mappings and no proxy. The check hands straight to
 * run_update_check. The installation builds an InstallHost whose progress callback emits each
 * DownloadProgress as JSON under kProgressEvent and whose exit hook ends the program with status
 * 0, then awaits install_update.
 */
#include "updater/update_commands.hpp"

#include "updater/release_check.hpp"
#include "updater/update_download.hpp"

namespace pelmox::updater {

runtime::Task<framework::Result<framework::OrderedJson>> check_for_updates(UpdaterState& updater) {
  const UpdateTransport transport;
  co_return co_await run_update_check(updater, transport);
}

runtime::Task<framework::Result<void>> download_and_install_update(framework::AppHandle app, UpdaterState& updater,
                                                                   python_environment::EnvironmentState& environment,
                                                                   backend_manager::ScannerProcessState& process,
                                                                   backend_manager::ScannerLinkState& link,
                                                                   std::string tag) {
  InstallHost host;
  // Both lambdas copy the app handle, so the host's callbacks stay usable for the whole awaited
  // installation.
  host.progress = [app](const DownloadProgress& progress) {
    app.emit(kProgressEvent, download_progress_json(progress));
  };
  host.exit_program = [app] { app.exit(0); };
  const UpdateTransport transport;
  co_return co_await install_update(host, updater, environment, process, link, std::move(tag), transport);
}

}  // namespace pelmox::updater
