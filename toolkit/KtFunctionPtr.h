// KtFunctionPtr: a callback as a (data, call function) pair. Calling it calls the call function
// with the pair itself, so that the function finds its data; two callbacks are the same when
// both members are. A plain function is kept as the data with an adapter as call function.
#pragma once

template <class Signature> class KtFunctionPtr;

template <class R, class... Args> class KtFunctionPtr<R(Args...)> {
public:
    typedef R (*CallFunction)(const KtFunctionPtr& self, Args... args);
    typedef R (*PlainFunction)(Args... args);

    KtFunctionPtr() : _data(nullptr), _call(nullptr) {}
    KtFunctionPtr(void* data, CallFunction call) : _data(data), _call(call) {}
    // A plain function: the adapter calls it back from the data member.
    KtFunctionPtr(PlainFunction function)
        : _data(reinterpret_cast<void*>(function)), _call(&_callPlain) {}

    R operator()(Args... args) const { return _call(*this, args...); }
    explicit operator bool() const { return _call != nullptr; }

    void* data() const { return _data; }
    CallFunction callFunction() const { return _call; }

    bool operator==(const KtFunctionPtr& other) const {
        return _data == other._data && _call == other._call;
    }
    bool operator!=(const KtFunctionPtr& other) const { return !(*this == other); }

private:
    static R _callPlain(const KtFunctionPtr& self, Args... args) {
        return reinterpret_cast<PlainFunction>(self._data)(args...);
    }

    void* _data;
    CallFunction _call;
};
