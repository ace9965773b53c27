# Set-up on a fresh Debian machine:
#   make run    installs what is missing, builds optimised, runs the main job on the sample problem
#   make screenshot  the same build, then the picture of vandra on the sample in
#               docs/vandra-sample.png made again (under a private X server)
#   make test   installs what is missing, builds with sanitizers, runs every test (the toolkit
#               and data layer tests once more in the optimised build, where the memory pools
#               are in use)
# The generator is chosen by scripts/configure.sh when a recipe runs, after the install step.
JOBS ?= $(shell nproc)
RELEASE_DIR := build
TEST_DIR := build-test

.PHONY: all deps build build-test run screenshot test clean

all: build

deps:
	@bash scripts/install-deps.sh

build: deps
	@bash scripts/configure.sh $(RELEASE_DIR) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(RELEASE_DIR) -j $(JOBS)

build-test: deps
	@bash scripts/configure.sh $(TEST_DIR) -DCMAKE_BUILD_TYPE=Debug -DVANDRA_SANITIZE=ON
	cmake --build $(TEST_DIR) -j $(JOBS)

run: build
	@bash scripts/run-main.sh $(RELEASE_DIR)

screenshot: build
	@bash scripts/run-main.sh $(RELEASE_DIR) --screenshot docs/vandra-sample.png

test: build-test
	@bash scripts/run-tests.sh $(TEST_DIR) $(JOBS)
	@bash scripts/run-pooled-tests.sh $(RELEASE_DIR) $(JOBS)
	@FUZZ_JOBS=$(JOBS) bash scripts/run-fuzz.sh build-fuzz

clean:
	rm -rf $(RELEASE_DIR) $(TEST_DIR) build-fuzz
