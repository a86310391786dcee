// Outbound hosts. The real ones by default; tests and the devhost point them at loopback fakes.
#pragma once

#include <string>

namespace tw::app {

struct Endpoints {
  // Base URLs without a trailing slash.
  std::string battlemetrics = "https://api.battlemetrics.com";
  std::string workshop = "https://reforger.armaplatform.com";
  // Empty: no update endpoint configured, the update check answers "no update" offline.
  std::string update_endpoint;
};

}  // namespace tw::app
