#pragma once

#include <string>
#include <utility>

#include "runtime/ports.h"

/// Forwards one of two inputs, by address.
template <class T>
class Mux final : public Vestra::Block {
public:
    Mux(std::string name, Vestra::BlockConfiguration const& config)
        : Block(std::move(name), config), selection_(config.getInt("default_select") != 0) {}

    bool process() override {
        if (bool const* select = select_->data()) selection_ = *select;

        // After a switch the other input goes out at once, even if it holds no data.
        Vestra::InPort<T> const* selected = selection_ ? in1_ : in0_;
        if (selected->is_triggered() || selected->get_data() != out_->get_data()) out_->publish(selected->data());
        return true;
    }

private:
    Vestra::InPort<bool>* select_ = make_inport<bool>(*this, "select", true);
    Vestra::InPort<T>* in0_ = make_inport<T>(*this, "in0", true);
    Vestra::InPort<T>* in1_ = make_inport<T>(*this, "in1", true);
    Vestra::OutPort<T const*>* out_ = make_outport<T const*>(*this, "out");
    bool selection_;
};

/// Forwards its input to one of two outputs, by address. The output that loses the selection gets "no data".
template <class T>
class DeMux final : public Vestra::Block {
public:
    DeMux(std::string name, Vestra::BlockConfiguration const& config)
        : Block(std::move(name), config), selection_(config.getInt("default_select") != 0) {}

    bool process() override {
        if (bool const* select = select_->data(); select && *select != selection_) {
            selected().publish(nullptr);
            selection_ = *select;
        }
        if (in_->is_triggered()) selected().publish(in_->data());
        return true;
    }

private:
    Vestra::OutPort<T const*>& selected() { return selection_ ? *out1_ : *out0_; }

    Vestra::InPort<bool>* select_ = make_inport<bool>(*this, "select", true);
    Vestra::InPort<T>* in_ = make_inport<T>(*this, "in", true);
    Vestra::OutPort<T const*>* out0_ = make_outport<T const*>(*this, "out0");
    Vestra::OutPort<T const*>* out1_ = make_outport<T const*>(*this, "out1");
    bool selection_;
};
