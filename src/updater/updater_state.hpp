// Holds the updater's shared state.
#pragma once

namespace pelmox::updater {

struct UpdaterState {};

}  // namespace pelmox::updater
