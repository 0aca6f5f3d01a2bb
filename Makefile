# The CMake presets do the work; each target installs the Debian packages it lacks.
PRESET ?= release
JOBS := $(shell nproc)

.PHONY: run test build bench lint fuzz clean

run:
	@$(MAKE) --no-print-directory build TARGETS=pxud
	build/release/pxud cameras/single.json --scene cameras/scenes/default.json

test: build
	ctest --preset $(PRESET) --parallel $(JOBS)

build:
	@scripts/install-packages build $(filter arm,$(PRESET))
	cmake --preset $(PRESET) --log-level=WARNING
	cmake --build --preset $(PRESET) --target $(or $(TARGETS),all)

# Always on the release build: a benchmark of anything else misleads.
bench:
	@$(MAKE) --no-print-directory build PRESET=release TARGETS=frame_benchmarks
	build/release/bench/frame_benchmarks $(BENCH_OPTIONS)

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
