// SPDX-License-Identifier: Apache-2.0
#include "data/Log.h"

#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

namespace quenvar::data {

// Creates <pastaAplicacao>/logs and installs as spdlog's default a logger named after the program.
// It writes to a rotating quenvar.log of up to 2 MiB with 5 backups and flushes on info and above.
// If creating the folder or the sink throws, a stderr colour logger takes its place and the
// failure is logged as a warning.
void IniciarLog(const std::filesystem::path& pastaAplicacao, const char* programa) {
    try {
        const auto pasta = pastaAplicacao / "logs";
        std::filesystem::create_directories(pasta);
        auto arquivo = std::make_shared<spdlog::sinks::rotating_file_sink_mt>((pasta / "quenvar.log").string(),
                                                                              2 * 1024 * 1024, 5);
        auto logger = std::make_shared<spdlog::logger>(programa, arquivo);
        logger->set_pattern("%Y-%m-%d %H:%M:%S.%e [%n] %l: %v");
        logger->flush_on(spdlog::level::info);
        spdlog::set_default_logger(logger);
    } catch (const std::exception& e) {
        auto logger = spdlog::stderr_color_mt(programa);
        spdlog::set_default_logger(logger);
        spdlog::warn("não foi possível abrir o arquivo de registro: {}", e.what());
    }
}

} // namespace quenvar::data
