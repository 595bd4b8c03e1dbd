#include "shell/core.h"

#include <cstdio>
#include <exception>
#include <utility>

#include "support/startup_trace.h"

namespace dayweaver::shell {
namespace {

std::string text_arg(const json& args, const char* key) {
  auto it = args.find(key);
  return it != args.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool flag_arg(const json& args, const char* key) {
  auto it = args.find(key);
  return it != args.end() && it->is_boolean() && it->get<bool>();
}

// The dialog the page asks for; what is missing or of another type is left at its default.
FileRequest file_request(const json& args, FileRequest::Kind kind) {
  FileRequest request;
  request.kind = kind;
  request.title = text_arg(args, "title");
  if (request.title.empty()) request.title = kind == FileRequest::Kind::save ? "Save File" : "Open File";
  request.multiple = kind != FileRequest::Kind::save && flag_arg(args, "multiple");
  request.start = text_arg(args, "defaultPath");
  auto filters = args.find("filters");
  if (filters == args.end() || !filters->is_array()) return request;
  for (const json& entry : *filters) {
    if (!entry.is_object()) continue;
    FileRequest::Filter filter{text_arg(entry, "name"), {}};
    if (auto extensions = entry.find("extensions"); extensions != entry.end() && extensions->is_array()) {
      for (const json& extension : *extensions) {
        if (extension.is_string()) filter.extensions.push_back(extension.get<std::string>());
      }
    }
    request.filters.push_back(std::move(filter));
  }
  return request;
}

}  // namespace

ShellCore::ShellCore(Options options, Config config)
    : options_(std::move(options)), config_(std::move(config)), token_(new_bridge_token()) {}

void ShellCore::emit(std::string event, std::string payload) {
  post([this, event = std::move(event), payload = std::move(payload)] { deliver(event, payload); });
}

std::string ShellCore::bridge_script() const { return shell::bridge_script(token_); }

bool ShellCore::set_up() {
  if (set_up_) return status_ == 0;
  set_up_ = true;
  Status setup;
  try {
    if (options_.setup) setup = options_.setup(*this);
  } catch (const std::exception& error) {
    setup = fail(error.what());
  }
  if (!setup) {
    std::fprintf(stderr, "Failed to setup app: %s\n", setup.error().c_str());
    status_ = 1;
    quit();
    return false;
  }
  startup_trace::mark("app-set-up");
  return true;
}

void ShellCore::received(std::string_view message, Reply reply) {
  // The setup runs before the first command is handled, even when the page is quicker than it.
  if (!set_up()) return reply(fail("Dayweaver could not start."));
  auto call = read_call(message, token_);
  if (!call) return reply(fail(call.error()));
  const std::string& command = call->command;
  if (const Function* function = find_function(command)) {
    if (!config_.allows(label_, command)) {
      return reply(fail(command + " not allowed on window " + label_ +
                        ": it is not among the shell functions granted to the page"));
    }
    return function->run(*this, call->args, std::move(reply));
  }
  if (!options_.invoke) return reply(fail("command " + command + " not found"));
  options_.invoke(command, call->args, std::move(reply));
}

// The grantable surface: what the page calls, and nothing more (the configuration test holds
// this table, the grant and the front end's typed list to one list). Each entry is reachable by
// any page content in a window the configuration grants it to.
// Every entry takes the reply by value: most keep it for an answer that comes later.
// NOLINTBEGIN(performance-unnecessary-value-param)
std::span<const ShellCore::Function> ShellCore::functions() {
  static const Function kFunctions[] = {
      {"app_version", [](ShellCore& s, const json&, Reply r) { r(json_text(s.config_.version)); }},
      // The page's look, kept for the boot screen of the next start.
      {"window_store_look",
       [](ShellCore& s, const json& args, Reply r) {
         Status stored = s.store_look(args);
         if (!stored) return r(fail(stored.error()));
         r(json_text(nullptr));
       }},
      {"dialog_open",
       [](ShellCore& s, const json& args, Reply r) {
         FileRequest request =
             file_request(args, flag_arg(args, "directory") ? FileRequest::Kind::folder : FileRequest::Kind::open);
         const bool multiple = request.multiple;
         s.choose_files(std::move(request), [multiple, r](std::optional<std::vector<std::string>> paths) {
           json answer = nullptr;
           if (paths && multiple) {
             answer = *paths;
           } else if (paths && !paths->empty()) {
             answer = paths->front();
           }
           r(json_text(answer));
         });
       }},
      {"dialog_save",
       [](ShellCore& s, const json& args, Reply r) {
         s.choose_files(file_request(args, FileRequest::Kind::save),
                        [r](std::optional<std::vector<std::string>> paths) {
                          r(json_text(paths && !paths->empty() ? json(paths->front()) : json(nullptr)));
                        });
       }},
      // Answers only when the new start failed.
      {"process_restart", [](ShellCore& s, const json&, Reply r) { r(fail(s.restart())); }},
      {"updater_check",
       [](ShellCore& s, const json&, Reply r) {
         s.check_update([r](Result<json> offered) {
           if (!offered) return r(fail(offered.error()));
           r(json_text(*offered));
         });
       }},
      {"updater_download_and_install",
       [](ShellCore& s, const json&, Reply r) {
         s.install_update([r](Status installed) {
           if (!installed) return r(fail(installed.error()));
           r(json_text(nullptr));
         });
       }},
  };
  return kFunctions;
}
// NOLINTEND(performance-unnecessary-value-param)

const ShellCore::Function* ShellCore::find_function(std::string_view name) {
  for (const Function& function : functions()) {
    if (function.name == name) return &function;
  }
  return nullptr;
}

}  // namespace dayweaver::shell
