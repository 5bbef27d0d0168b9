// The command line of topbins-publisher: serve, app add|set|remove|list, import, stats, requests.
#pragma once

namespace topbins::publisher {

// Runs one command; returns the process exit status (0 ok, 1 failure, 2 bad input).
int run_cli(int argc, char** argv);

}  // namespace topbins::publisher
