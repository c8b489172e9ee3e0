# The two commands of the README. Both install what is missing first.
BUILD ?= build

.PHONY: run test setup build clean fuzz

setup:
	@scripts/setup.sh

build: setup
	@scripts/build.sh $(BUILD)

run: build
	@scripts/run.sh $(BUILD)

test: setup
	@scripts/test.sh

# Each fuzz target for FUZZ_SECONDS (default 300) in the sanitizer build, build-asan/.
fuzz: setup
	@FUZZ_SECONDS=$(or $(FUZZ_SECONDS),300) fuzz/run.sh

clean:
	rm -rf build build-*
