# Two commands on a fresh machine: `make demo` and `make test`.
BUILD_DIR := build

.PHONY: demo test build setup clean

setup:
	@bash scripts/setup

build: setup
	@cmake --preset default >/dev/null
	@cmake --build --preset default

test: build
	@ctest --preset default

demo: build
	@$(BUILD_DIR)/bin/kelvane-sim demo

clean:
	rm -rf $(BUILD_DIR)
