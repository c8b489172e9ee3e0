# The two commands of the README. Both install what is missing first.
BUILD ?= build

.PHONY: run test setup build clean fuzz deb package-check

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

# The Debian package of the build, in $(BUILD)/package/ (CPack: dist/Package.cmake).
deb: build
	@cd $(BUILD) && cpack -G DEB | tail -n 1

# Installs that package with apt-get, runs it, purges it and checks that nothing is left.
# It changes the machine (as root): not part of the test command.
package-check: deb
	@scripts/package-check.sh $(BUILD)

clean:
	rm -rf build build-*
