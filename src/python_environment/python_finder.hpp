// Finding a 64-bit Python 3.11 to 3.13 on the user's machine, and installing Python 3.12 for
// the user when they ask for it.
#pragma once

#include "framework/result.hpp"
#include "platform/python_install.hpp"
#include "platform/scanner_job.hpp"
#include "python_environment/setup_progress.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace pelmox::python_environment {

// An interpreter to try: the program and the arguments placed before all others.
using PythonCandidate = platform::ProgramCall;

// The first of platform::python_candidates() that passes probe_python; later ones are not
// probed. Blocking.
std::optional<PythonCandidate> find_python();

// "Не удалось установить Python через <installer>. Установите 64-битный Python 3.12 с
// python.org и повторите настройку."
std::string python_install_failed_text(std::string_view installer);

// Announces the stage installing_python, runs the per-user installer inside `job` and waits
// for it. Success when it ends with code 0, or otherwise when find_python finds a suitable
// interpreter all the same; else python_install_failed_text. Blocking.
framework::Result<void> install_python_for_user(const platform::ScannerJob& job, const ProgressSink& sink);

}  // namespace pelmox::python_environment
