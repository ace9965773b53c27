# Set-up on a fresh Debian machine:
#   make run    installs what is missing, builds optimised, runs the main job on the sample problem
#   make test   installs what is missing, builds with sanitizers, runs every test
JOBS ?= $(shell nproc)
GENERATOR := $(shell command -v ninja >/dev/null 2>&1 && echo "-G Ninja")
RELEASE_DIR := build
TEST_DIR := build-test

.PHONY: all deps build build-test run test clean

all: build

deps:
	@bash scripts/install-deps.sh

build: deps
	cmake -S . -B $(RELEASE_DIR) $(GENERATOR) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(RELEASE_DIR) -j $(JOBS)

build-test: deps
	cmake -S . -B $(TEST_DIR) $(GENERATOR) -DCMAKE_BUILD_TYPE=Debug -DVANDRA_SANITIZE=ON
	cmake --build $(TEST_DIR) -j $(JOBS)

run: build
	@bash scripts/run-main.sh $(RELEASE_DIR)

test: build-test
	@bash scripts/run-tests.sh $(TEST_DIR) $(JOBS)
	@bash scripts/run-fuzz.sh build-fuzz

clean:
	rm -rf $(RELEASE_DIR) $(TEST_DIR) build-fuzz
