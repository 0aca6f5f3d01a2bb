/*
 * Holds the port types to the form in which they are exchanged: their datatype strings, the memory
 * layout of a register record, and the way a block's input ports are named and started. The
 * strings and offsets are written out as literals, so a member added, moved or retyped on one side
 * alone makes a test fail. The port test builds a minimal block and plays the framework's part
 * through FrameworkAccess.
 */
#include <cstddef>
#include <string_view>
#include <utility>

#include "runtime/ports.h"
#include "tests/support/environment.h"
#include "types/exposure.h"
#include "types/hardware.h"
#include "types/noise.h"
#include "types/picture.h"
#include "types/statistics.h"

namespace {

using testing::ElementsAre;
using testing::FieldsAre;

TEST(PortTypes, CarryTheDatatypeStringsOfTheDaemon) {
    // The codes between the prefix and the name follow the members in order. For noise_properties,
    // (ffffi) is the blend, a(ffiffffffff) the array of records with its integer max_value in
    // third place, and the last i the index of the long exposure. A pointer type gives the string
    // of the type it points to, as the last row shows, and reglist has its bare name without
    // prefix or codes.
    std::pair<std::string_view, std::string_view> const cases[] = {
        {kDatatype<bool>, "/prefix/well-known.b/bool"},
        {kDatatype<int>, "/prefix/well-known.i/int"},
        {kDatatype<float>, "/prefix/well-known.f/float"},
        {kDatatype<std::string>, "/prefix/well-known.s/string"},
        {kDatatype<workpackage_id>, "/prefix/well-known.i/workpackage_id"},
        {kDatatype<histogram>, "/prefix/well-known.aua10i/histogram"},
        {kDatatype<block_stat>, "/prefix/well-known.aua10iuuu(iiuu)/block_stat"},
        {kDatatype<af_grid>, "/prefix/well-known.a(uuu)uu(iiuu)/af_grid"},
        {kDatatype<sensor_exposure>, "/prefix/well-known.ff/sensor_exposure"},
        {kDatatype<sensor_exposure_array>, "/prefix/well-known.a(ff)/sensor_exposure_array"},
        {kDatatype<sensor_raw_properties>, "/prefix/well-known.ffifff/sensor_raw_properties"},
        {kDatatype<noise_properties>, "/prefix/well-known.(ffffi)a(ffiffffffff)i/noise_properties"},
        {kDatatype<snr_raw>, "/prefix/well-known.vfvfvfii/snr_raw"},
        {kDatatype<snr_rgb>, "/prefix/well-known.(vfvfvf)(vfvfvf)(vfvfvf)/snr_rgb"},
        {kDatatype<weber_curve>, "/prefix/well-known.vfvf/weber_curve"},
        {kDatatype<exp_curve>, "/prefix/well-known.vfvf(fbb)/exp_curve"},
        {kDatatype<exposure_info>, "/prefix/well-known.fffffffbb/exposure_info"},
        {kDatatype<frame_timestamp>, "/prefix/well-known.xi/frame_timestamp"},
        {kDatatype<awb_gains>, "/prefix/well-known.fff/awb_gains"},
        {kDatatype<weight_map>, "/prefix/well-known.uuivy/weight_map"},
        {kDatatype<defog_map>, "/prefix/well-known.vfvf/defog_map"},
        {kDatatype<table>, "/prefix/well-known.ay/table"},
        {kDatatype<pxu_reglist>, "/prefix/well-known.a(uuyyy)/pxu_reglist"},
        {kDatatype<reglist>, "reglist"},
        {kDatatype<floatvec_type>, "/prefix/well-known.vf/floatvec_type"},
        {kDatatype<sequence_tnf>, "/prefix/well-known.iiii/sequence_tnf"},
        {kDatatype<ca_data>, "/prefix/well-known.vfvfvfvf/ca_data"},
        {kDatatype<f_number_range>, "/prefix/well-known.ffff/f_number_range"},
        {kDatatype<f_number>, "/prefix/well-known.f/f_number"},
        {kDatatype<motion_stat>, "/prefix/well-known.a((xi)nnn)/motion_stat"},
        {kDatatype<bounding_box>, "/prefix/well-known.a(ffff)/bounding_box"},
        {kDatatype<trfm_coord_stat>, "/prefix/well-known.a((nn)(nn)(nn)(nn))/trfm_coord_stat"},
        {kDatatype<datatype_af_registers>, "/prefix/well-known.iiiiiiiiiiiiiiiiiivivivivivivivi/datatype_af_registers"},
        {kDatatype<histogram const*>, "/prefix/well-known.aua10i/histogram"},
    };
    for (auto const& [actual, expected] : cases) EXPECT_EQ(actual, expected);
}

TEST(PortTypes, ARegisterRecordIsLaidOutAsTheDaemonReadsIt) {
    // Two 4-byte members and three single bytes take 11 bytes, and alignment to 4 pads them to 12.
    // That is also the distance between neighbouring records in an array, so the padding belongs
    // to the format.
    EXPECT_EQ(sizeof(RegisterField), 12U);
    EXPECT_THAT((std::array{offsetof(RegisterField, address), offsetof(RegisterField, value),
                            offsetof(RegisterField, first_bit), offsetof(RegisterField, last_bit),
                            offsetof(RegisterField, flag)}),
                ElementsAre(0, 4, 8, 9, 10));
}

TEST(MakeInport, NamesTheTypeAndKeepsTheTriggeringFlag) {
    struct Idle final : Vestra::Block {
        Idle() : Block("idle", {}) {}
        // The block reads no input and reports success, so the result of run_if_triggered depends
        // on the ports alone.
        bool process() override { return true; }
    } block;
    auto* in1 = make_inport<int>(block, "in1", true);
    make_inport<workpackage_id>(block, "package", false);

    // A port has no data until something is delivered, so a block has to expect a null pointer
    // here.
    EXPECT_EQ(in1->data(), nullptr);
    EXPECT_EQ(block.get_inport("in1"), in1);
    // The ports are listed in the order in which they were made.
    EXPECT_THAT(block.get_inports_info(),
                ElementsAre(FieldsAre("in1", "/prefix/well-known.i/int", true),
                            FieldsAre("package", "/prefix/well-known.i/workpackage_id", false)));
    int const value = 3;
    Vestra::FrameworkAccess::deliver(*block.get_inport("package"), &value);
    EXPECT_FALSE(Vestra::FrameworkAccess::run_if_triggered(block))
        << "new data on a port without the flag does not start the block";
    // The data on the other port is still there, and the block starts as soon as the flagged port
    // gets its own.
    Vestra::FrameworkAccess::deliver(*in1, &value);
    EXPECT_TRUE(Vestra::FrameworkAccess::run_if_triggered(block));
}

}  // namespace
