# Two commands on a fresh machine: `make demo` and `make test`.
BUILD_DIR := build
# Extra CMake options, e.g. CMAKE_ARGS=-DKELVANE_STRICT=ON (warnings as errors, as CI builds).
CMAKE_ARGS ?=

.PHONY: demo test build setup clean

setup:
	@bash scripts/setup

build: setup
	@cmake --preset default $(CMAKE_ARGS) >/dev/null
	@cmake --build --preset default

test: build
	@ctest --preset default

demo: build
	@$(BUILD_DIR)/bin/kelvane-sim demo

clean:
	rm -rf $(BUILD_DIR)
