#pragma once

#include <string>
#include <utility>

#include "vestra/datatype.h"

namespace Vestra {

struct FrameworkAccess;

/// What inputs and outputs share: a name, a datatype, the address of a value and whether that value is new.
class Port {
public:
    Port(Port const&) = delete;
    Port& operator=(Port const&) = delete;
    virtual ~Port();

    std::string const& get_name() const { return name_; }

    /// Null means "no data", which a triggered port can carry too.
    void const* get_data() const { return data_; }
    bool is_triggered() const { return triggered_; }

    /// With true, the value stops counting as new. The data pointer stays either way.
    void reset(bool untrigger) { triggered_ = triggered_ && !untrigger; }

protected:
    Port(std::string name, Datatype datatype);

    void trigger(void const* data) {
        data_ = data;
        triggered_ = true;
    }

private:
    friend struct FrameworkAccess;

    std::string name_;
    Datatype datatype_;
    void const* data_ = nullptr;
    bool triggered_ = false;
};

class InPortInternal;

/// The form in which a block takes ownership of an input.
class InPortProvider {
public:
    virtual ~InPortProvider();
    virtual InPortInternal& get_port() = 0;
};

/// An input. It owns no value: it aliases that of the output it is connected to.
class InPortInternal : public Port, public InPortProvider {
public:
    /// New data on a `triggering` input starts the block, and stops being new after that run. On any other input
    /// it stays new until the block calls `reset(true)`.
    InPortInternal(std::string name, Datatype datatype, bool triggering);

    InPortInternal& get_port() override;

private:
    friend struct FrameworkAccess;

    bool triggering_;
};

template <class T>
class InPort final : public InPortInternal {
public:
    using InPortInternal::InPortInternal;

    /// The last value received, new or not; null for "no data".
    T const* data() const { return static_cast<T const*>(get_data()); }
};

class OutPortInternal : public Port {
public:
    OutPortInternal(std::string name, Datatype datatype);
};

/// An output that holds its value. Readers alias it, so they see changes made through `value()` at once.
template <class T>
class OutPort final : public OutPortInternal {
public:
    using OutPortInternal::OutPortInternal;

    T& value() { return value_; }
    T const& value() const { return value_; }

    /// Publishes the value as it was built in place.
    void publish() { trigger(&value_); }

    void publish(T const& new_value) {
        value_ = new_value;
        publish();
    }

    void publish(T&& new_value) {
        value_ = std::move(new_value);
        publish();
    }

private:
    T value_{};
};

/// An output that forwards a value held elsewhere. Readers see a plain `T`.
template <class T>
class OutPort<T const*> final : public OutPortInternal {
public:
    using OutPortInternal::OutPortInternal;

    /// Null publishes "no data".
    void publish(T const* address) { trigger(address); }
};

}  // namespace Vestra
