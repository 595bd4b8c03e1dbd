# Entry points. `make run` starts the app, `make test` runs every suite.
# Every target that needs a dependency calls scripts/install-deps first; it installs only what is missing.

BUILD      ?= build
# Packages and releases are built without the test suites (and so without their test-only hooks).
PACKAGE_BUILD ?= build-package
BUILD_TYPE ?= RelWithDebInfo
CMAKE_ARGS ?=
ifeq ($(CI),true)
CMAKE_ARGS += -DDAYWEAVER_WERROR=ON
endif

.PHONY: all deps build native web run test test-native test-sanitized test-web test-mcp test-desktop test-package package release format-check lint bench fuzz preview install clean

all: build

deps:
	@scripts/install-deps

# The front end is embedded in the executable, so it is built first.
web: deps
	@if [ -f web/package.json ]; then npm --prefix web run --silent build; fi

native: deps
	@cmake -S native -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CMAKE_ARGS) >/dev/null
	@cmake --build $(BUILD)

build: web native

run: build
	@scripts/run

# CI also runs the native suites under AddressSanitizer and UndefinedBehaviorSanitizer.
test: format-check build test-native $(if $(filter true,$(CI)),test-sanitized) test-web test-mcp test-desktop test-package

# The C++ layout is .clang-format's; `scripts/format-check --fix` applies it.
format-check: deps
	@scripts/format-check

# clang-tidy's checks that find real faults (native/.clang-tidy), over every native source.
lint: native
	@scripts/lint $(BUILD)

test-native: native
	@ctest --test-dir $(BUILD) --output-on-failure

test-sanitized: deps
	@cmake -S native -B $(BUILD)-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DDAYWEAVER_SANITIZE=ON $(CMAKE_ARGS) >/dev/null
	@cmake --build $(BUILD)-asan
	@ctest --test-dir $(BUILD)-asan --output-on-failure

# Lint (ESLint with the TypeScript and React Hooks rules), unit tests, then the browser tests.
test-web: web
	@if [ -f web/package.json ]; then npm --prefix web run --silent lint && npm --prefix web test && npm --prefix web run e2e; fi

# The MCP server as clients see it: the official SDK client and raw protocol lines.
test-mcp: native
	@DAYWEAVER_BIN=$(abspath $(BUILD))/dayweaver npm --prefix tests/mcp test

# The real window under Xvfb with a private D-Bus session, driven by WebKitWebDriver.
test-desktop: build
	@scripts/test-desktop $(BUILD)

# The Debian package: build-package/dayweaver_<version>_<arch>.deb, installing under /usr.
package: web
	@cmake -S native -B $(PACKAGE_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DDAYWEAVER_TESTS=OFF $(CMAKE_ARGS) >/dev/null
	@cmake --build $(PACKAGE_BUILD)
	@cd $(PACKAGE_BUILD) && cpack -G DEB >/dev/null
	@ls $(PACKAGE_BUILD)/dayweaver_*.deb

# The package unpacked and run, and checked by lintian, desktop-file-validate and appstreamcli.
test-package: package
	@scripts/test-package $(PACKAGE_BUILD)

# A signed release (see the README): DAYWEAVER_RELEASE_KEY=/path/to/minisign.key make release
release: web
	@scripts/release

bench: web
	@cmake -S native -B $(BUILD)-bench -G Ninja -DCMAKE_BUILD_TYPE=Release $(CMAKE_ARGS) >/dev/null
	@cmake --build $(BUILD)-bench --target benchmarks dayweaver
	@scripts/bench $(BUILD)-bench

fuzz: deps
	@scripts/fuzz

# The browser preview answers every command in memory: open http://localhost:1420/?demo
# (sample plan) or http://localhost:1420/?demo=new (empty plan).
preview: web
	@echo "Browser preview: http://localhost:1420/?demo"
	@npm --prefix web run preview

install: build
	@cmake --install $(BUILD) --prefix $(or $(PREFIX),$(HOME)/.local)

clean:
	rm -rf $(BUILD) $(BUILD)-bench $(BUILD)-fuzz $(PACKAGE_BUILD) build-release dist
