# The CMake presets do the work; each target installs the Debian packages it lacks.
PRESET ?= release
JOBS := $(shell nproc)

.PHONY: run test build lint fuzz clean

run:
	@$(MAKE) --no-print-directory build TARGETS=pxud
	build/release/pxud cameras/single.json --scene cameras/scenes/default.json

test: build
	ctest --preset $(PRESET) --parallel $(JOBS)

build:
	@scripts/install-packages build $(filter arm,$(PRESET))
	cmake --preset $(PRESET) --log-level=WARNING
	cmake --build --preset $(PRESET) --target $(or $(TARGETS),all)

lint:
	@scripts/install-packages build lint
	scripts/lint

fuzz:
	@scripts/install-packages build fuzz
	cmake --preset fuzz --log-level=WARNING
	cmake --build --preset fuzz
	scripts/fuzz build/fuzz $(FUZZ_OPTIONS)

clean:
	rm -rf build
