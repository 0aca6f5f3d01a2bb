// The colour noise curves against a plain, level-by-level computation of the same formulas. The comparison is bit for
// bit, so that a faster way of computing them must keep every rounding as it is.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "runtime/noise/snr_curves.h"
#include "tests/support/block_rig.h"
#include "vestra/algo_helpers.h"

namespace {

using AlgoHelpers::interp;

// The variance is computed in float, the root and the division in double, and the result is
// rounded to float once. Changing a type or the order of the operations changes last bits. Levels
// below black count as black, which leaves the read noise.
float temporal_sigma(float level, noise_data const& r) {
    float const s = std::max(level - r.black_level, 0.0f);
    float const variance = r.read_noise * r.read_noise + s * r.conversion_factor;
    return static_cast<float>(std::sqrt(static_cast<double>(variance)) / r.conversion_factor);
}

float fpn_sigma(float level, noise_data const& r) {
    float const s = std::max(level - r.black_level, 0.0f);
    // The brackets fix the order of the products and with it their rounding.
    float const variance = r.dsnu * r.dsnu + (s * r.conversion_factor) * r.prnu;
    return static_cast<float>(std::sqrt(static_cast<double>(variance)) / r.conversion_factor);
}

/// The curve continued by its point reflection, and a Gaussian of 21 samples carried through it, one level at a time.
struct Transfer {
    std::vector<float> xs, ys;

    // For x = 0, 100, 4031 this gives -4031, -100, -0, 100, 4031, so noise around black meets a
    // curve that continues below it. The first point enters in its negated form alone, so the
    // curve has to start at (0, 0) and must not be empty.
    Transfer(std::vector<float> const& x, std::vector<float> const& y) {
        for (std::size_t i = x.size(); i-- > 0;) {
            xs.push_back(-x[i]);
            ys.push_back(-y[i]);
        }
        xs.insert(xs.end(), x.begin() + 1, x.end());
        ys.insert(ys.end(), y.begin() + 1, y.end());
    }

    // The centre goes through the vector form of interp and the samples beside it through the
    // scalar form. Both are part of the bit-for-bit comparison.
    float centre(float level) const {
        std::vector<float> out;
        interp(std::vector{level}, xs, ys, out, true);
        return out[0];
    }

    // Returns the deviation of the curve's output for an input spread by sigma around level. The
    // centre has weight 1, and ten pairs follow from 5 sigma inwards to 0.5 sigma. The weights are
    // not normalised, so their total divides the sums at the end.
    float operator()(float level, float sigma) const {
        float const y0 = centre(level);
        double weights = 1.0, sum = y0, squares = static_cast<double>(y0) * y0;
        for (int k = 0; k < 10; ++k) {
            float const t = static_cast<float>(5.0 - 0.5 * k);
            float const w = std::exp(-(t * t) * 0.5f);
            double const a = interp(level - t * sigma, xs, ys);
            double const b = interp(level + t * sigma, xs, ys);
            weights += 2 * w;
            sum += (a + b) * w;
            squares += (a * a + b * b) * w;
        }
        double const variance = squares / weights - ((sum / weights) * sum) / weights;
        // On a flat part of the curve, or with sigma 0, the two terms nearly cancel and rounding
        // can make the difference negative. The root would then be NaN.
        return variance < 0 ? 0 : std::sqrt(static_cast<float>(variance));
    }
};

std::vector<float> grid(float start, float stop, unsigned n, std::vector<float> const& fixed) {
    // The fixed levels count towards n: 32 points with one fixed level leave 31 spaced ones. There
    // must not be more fixed levels than n, because the unsigned difference would wrap.
    std::vector<float> levels = AlgoHelpers::linspace(start, stop, n - static_cast<unsigned>(fixed.size()), true);
    levels.insert(levels.end(), fixed.begin(), fixed.end());
    std::ranges::sort(levels);
    return levels;
}

float gain_of(noise_data const& r, int colour) { return colour == 0 ? r.r_gain : colour == 1 ? r.g_gain : r.b_gain; }

snr_rgb reference(unsigned n, noise_properties const& model, std::vector<float> const& xs, std::vector<float> const& ys,
                  std::vector<float> const& fixed) {
    auto const records = model.noise_data.span();
    Transfer const transfer(xs, ys);
    snr_rgb out;
    snr_curve* colours[] = {&out.r, &out.g, &out.b};
    for (int c = 0; c < 3; ++c) {
        snr_curve& curve = *colours[c];
        // A start of -1 marks a single exposure. The first record then sets the range of codes,
        // and the record at index_long_exposure supplies the noise.
        if (model.blend.start == -1.0f) {
            noise_data const& e = records[static_cast<std::size_t>(model.index_long_exposure)];
            curve.signal = grid(records[0].black_level, static_cast<float>(records[0].max_value), n, fixed);
            std::vector<float> lin;
            // Swapping ys and xs runs the curve backwards, from codes to linear levels.
            interp(curve.signal, ys, xs, lin, true);
            float const g = e.global_gain * gain_of(e, c);
            for (float x : lin) {
                // Dividing by the gain leads back to the sensor's own level, where the noise model
                // holds, and multiplying brings the noise to the scale of x.
                curve.temporal.push_back(transfer(x, temporal_sigma(x / g, e) * g));
                curve.fpn.push_back(transfer(x, fpn_sigma(x / g, e) * g));
            }
            continue;
        }
        noise_data const& l = records[static_cast<std::size_t>(model.index_long_exposure)];
        noise_data const& s = records[model.index_long_exposure == 0 ? 1 : 0];
        noise_blend const& blend = model.blend;
        auto const m = static_cast<float>(l.max_value);
        // With wb_comp_enable set, the zone lies at the same codes for the three colours.
        // Otherwise it moves with the gains of the long exposure.
        float const g = blend.wb_comp_enable != 0 ? 1 : (l.merge_gain * l.global_gain) * gain_of(l, c);
        float const bs = interp(g * (m * blend.start), xs, ys);
        float const be = interp(g * (m * blend.stop), xs, ys);
        // Both ends of the zone become grid points, so the corners of the noise curve are sampled
        // exactly. They also use up two of the n places.
        std::vector<float> zone = {bs, be};
        zone.insert(zone.end(), fixed.begin(), fixed.end());
        curve.signal = grid(s.black_level, static_cast<float>(s.max_value), n, zone);
        std::vector<float> lin;
        interp(curve.signal, ys, xs, lin, true);

        auto const part = [&](noise_data const& e, float x, auto sigma) {
            // The level is divided by the full gain, but just the merge gain is multiplied back
            // here; kl or ks adds the rest.
            float const ge = (e.global_gain * e.merge_gain) * gain_of(e, c);
            return e.merge_gain * sigma(x / ge, e);
        };
        float const kl = l.global_gain * gain_of(l, c);
        float const ks = s.global_gain * gain_of(s, c);
        auto const noise = [&](float y, float x, auto sigma) {
            float const of_long = part(l, x, sigma);
            float const of_short = part(s, x, sigma);
            if (y < bs) return of_long * kl;
            if (y > be) return of_short * ks;
            // The ends themselves belong to the zone, so y equals bs when both coincide, and the
            // test avoids 0 / 0. With weights 0.2 and 0.8 the short exposure counts 0.2 at bs, 0.5
            // halfway and 0.8 at be.
            float const w = be == bs ? 0 : (y - bs) / (be - bs);
            float const at_stop = blend.stop_weight * of_short + (1 - blend.stop_weight) * of_long;
            float const at_start = blend.start_weight * of_short + (1 - blend.start_weight) * of_long;
            return (w * at_stop + (1 - w) * at_start) * kl;
        };
        for (std::size_t i = 0; i < lin.size(); ++i) {
            curve.temporal.push_back(transfer(lin[i], noise(curve.signal[i], lin[i], temporal_sigma)));
            curve.fpn.push_back(transfer(lin[i], noise(curve.signal[i], lin[i], fpn_sigma)));
        }
    }
    return out;
}

// Comparing bit patterns tells -0 from 0 and lets a NaN equal the same NaN, unlike comparing
// floats.
std::vector<std::uint32_t> bits(std::vector<float> const& values) {
    std::vector<std::uint32_t> out(values.size());
    std::ranges::transform(values, out.begin(), [](float value) { return std::bit_cast<std::uint32_t>(value); });
    return out;
}

void expect_identical(snr_rgb const& actual, snr_rgb const& expected) {
    snr_curve const* pairs[][2] = {{&actual.r, &expected.r}, {&actual.g, &expected.g}, {&actual.b, &expected.b}};
    for (auto const& [a, e] : pairs) {
        EXPECT_EQ(bits(a->signal), bits(e->signal));
        EXPECT_EQ(bits(a->fpn), bits(e->fpn));
        EXPECT_EQ(bits(a->temporal), bits(e->temporal));
    }
}

/// A companding curve like the pipeline's: linear at first, then ever flatter, up to `top` linear levels.
weber_curve knee_curve(float top) {
    weber_curve curve;
    // The levels grow with the square of i, so the codes rise by nearly equal steps of about 32.
    // At i = 64 the sum is 2047 + 16, which the limit cuts to 2047.
    for (int i = 0; i <= 64; ++i) {
        float const x = top * static_cast<float>(i * i) / 4096.0f;
        curve.x.push_back(x);
        curve.y.push_back(std::min(2047.0f, 2047.0f * std::sqrt(x / top) + 0.25f * static_cast<float>(i)));
    }
    return curve;
}

/// Clips early, so that its codes repeat, and has a step, so that a linear level repeats.
weber_curve clipping_curve() { return {{0, 100, 100, 900, 1500, 2500, 4000}, {0, 300, 500, 1500, 2047, 2047, 2047}}; }

noise_data sensor(int max_value, float black_level, float merge_gain, float r_gain, float b_gain) {
    return {0.37f, 2.3f, max_value, 0.013f, 1.7f, black_level, r_gain, 1, b_gain, 1.1f, merge_gain};
}

struct Case {
    char const* name;
    noise_blend blend;
    std::vector<noise_data> records;
    int index_long;
    weber_curve curve;
    unsigned n;
    std::vector<float> fixed;
};

TEST(SnrCurvesReference, EveryValueMatchesThePlainComputationBitForBit) {
    noise_blend const single{-1, -1, -1, -1, 0};
    // In the next two cases with a blend zone and a knee curve, the curve ends at the long
    // record's 4031 times the short record's merge gain: 16 gives 64496 and 8 gives 32248. The
    // clipping curve has code 2047 three times and is also asked for 3000, which lies above its
    // last code. The last case has the long record at index 0, so the short one is found at 1.
    Case const cases[] = {
        {"one exposure", single, {sensor(2047, 0, 1, 1.7f, 2.3f)}, 0, knee_curve(4031), 32, {400}},
        {"black above 0", single, {sensor(2047, 12.5f, 1, 1.3f, 1.9f)}, 0, knee_curve(4031), 17, {1000}},
        {"noise from the long record",
         single,
         {sensor(2047, 0, 1, 2, 2), sensor(2047, 0, 1, 1.2f, 1.6f)},
         1,
         knee_curve(4031),
         32,
         {}},
        {"clipping curve", single, {sensor(2047, 0, 1, 1.5f, 2.5f)}, 0, clipping_curve(), 40, {100, 3000}},
        {"two exposures",
         {0.3f, 0.6f, 0.2f, 0.8f, 0},
         {sensor(2047, 0, 16, 1.7f, 2.3f), sensor(4031, 0, 1, 1.7f, 2.3f)},
         1,
         knee_curve(64496),
         32,
         {400}},
        {"zone placed as codes",
         {0.3f, 0.6f, 0.2f, 0.8f, 1},
         {sensor(2047, 0, 8, 1.4f, 2), sensor(4031, 0, 1, 1.4f, 2)},
         1,
         knee_curve(32248),
         32,
         {400}},
        {"long record first, no zone width",
         {0.5f, 0.5f, 0.1f, 0.9f, 0},
         {sensor(4031, 0, 1, 1.7f, 2.3f), sensor(2047, 3, 4, 1.7f, 2.3f)},
         0,
         clipping_curve(),
         24,
         {700}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        noise_properties const model{c.blend, CountedArray<noise_data>::of(c.records), c.index_long};
        expect_identical(compute_snr_rgb(c.n, model, c.curve.x, c.curve.y, c.fixed),
                         reference(c.n, model, c.curve.x, c.curve.y, c.fixed));
    }
}

// These tests run once more with another framework's interpolation in front of the stand-in's, and the curves must
// follow it there too. This one shows which interpolation is in force.
TEST(SnrCurvesReference, TheFrameworksInterpolationIsInForce) {
    // A quarter is telling, because the easing curve meets the straight line at 0, 0.5 and 1.
    float const quarter = interp(0.25f, {0, 1}, {0, 1});
    if (std::getenv("T9_OTHER_INTERP")) {
        EXPECT_EQ(quarter, 0.15625f) << "the other interpolation eases in: 3 t^2 - 2 t^3";
    } else {
        EXPECT_EQ(quarter, 0.25f);
    }
}

TEST(SnrCurvesReference, TheCreatorsPublishTheSameCurvesFrameAfterFrame) {
    BlockRig rig("SNRCurveCreatorWDR", {{"nbr_snr_points", 32}});
    std::vector<noise_data> short_records{sensor(4031, 0, 1, 1.7f, 2.3f)};
    std::vector<noise_data> long_records{sensor(4031, 0, 1, 1.7f, 2.3f)};
    weber_curve const short_curve = knee_curve(4031);
    weber_curve const long_curve = knee_curve(64496);
    // These inputs are fed once and serve the three frames; just the settings and the noise
    // records change in the loop.
    rig.feed("weber_snr_short_in", short_curve).feed("weber_snr_long_in", long_curve);
    rig.feed("max_weber_short_in", 2047).feed("max_weber_long_in", 1800);
    rig.feed("weber_bp_in", 300.0f).feed("exposure_factor_in", 16.0f);

    // The second frame changes the gains and the grid's size, the third goes back to the first.
    for (auto const& frame : {std::pair{1.7f, 32}, std::pair{2.1f, 20}, std::pair{1.7f, 32}}) {
        float const r_gain = frame.first;
        int const points = frame.second;
        rig.reconfigure({{"nbr_snr_points", points}});
        short_records[0].r_gain = long_records[0].r_gain = r_gain;
        rig.feed("noise_properties_short_in", noise_properties{{-1, -1, -1, -1, 0}, rig.keep(short_records)});
        rig.feed("noise_properties_long_in", noise_properties{{-1, -1, -1, -1, 0}, rig.keep(long_records)});
        rig.run();

        // The records come in by value, so the top code set here does not reach the vectors of the
        // next frame. The limit fed to the block replaces the 4031 of the record, and 300 is the
        // fixed level fed as weber_bp_in.
        auto const expected = [&](std::vector<noise_data> records, int top_code, weber_curve const& curve) {
            records[0].max_value = top_code;
            noise_properties const model{{-1, -1, -1, -1, 0}, CountedArray<noise_data>::of(records)};
            return reference(static_cast<unsigned>(points), model, curve.x, curve.y, {300});
        };
        expect_identical(rig.output<snr_rgb>("snr_short_out"), expected(short_records, 2047, short_curve));
        expect_identical(rig.output<snr_rgb>("snr_long_out"), expected(long_records, 1800, long_curve));
    }
}

}  // namespace
