# Two commands on a fresh machine: `make demo` and `make test`.
BUILD_DIR := build
# Extra CMake options, e.g. CMAKE_ARGS=-DKELVANE_STRICT=ON (warnings as errors, as CI builds).
CMAKE_ARGS ?=

.PHONY: demo test build setup clean pictures tsan asan format

setup:
	@bash scripts/setup

build: setup
	@cmake --preset default $(CMAKE_ARGS) >/dev/null
	@cmake --build --preset default

test: build
	@ctest --preset default

# Formats every C++ file by .clang-format (CI checks it with scripts/check-format).
format: setup
	@bash scripts/check-format --fix

# The README's pictures, drawn again from this build into docs/pictures/.
pictures: build
	@bash scripts/pictures

# A run that completes but lists what the library cannot make (status 3) still programmed its part.
demo: build
	@$(BUILD_DIR)/bin/kelvane-sim demo || [ $$? -eq 3 ]

clean:
	rm -rf $(BUILD_DIR)

# The sanitizer builds, each in a folder of its own (build-tsan, build-asan; see CMakePresets.json): the threaded
# tests under ThreadSanitizer, and the whole suite under AddressSanitizer, LeakSanitizer and
# UndefinedBehaviorSanitizer. Neither shares objects with build/: the first build of each takes a while.
tsan: setup
	@cmake --preset tsan $(CMAKE_ARGS) >/dev/null
	@cmake --build --preset tsan
	@ctest --preset tsan

asan: setup
	@cmake --preset asan $(CMAKE_ARGS) >/dev/null
	@cmake --build --preset asan
	@ctest --preset asan
