# The two commands of the README. Both install what is missing first.
BUILD ?= build

.PHONY: run test setup build clean

setup:
	@scripts/setup.sh

build: setup
	@scripts/build.sh $(BUILD)

run: build
	@scripts/run.sh $(BUILD)

test: setup
	@scripts/test.sh

clean:
	rm -rf build build-*
