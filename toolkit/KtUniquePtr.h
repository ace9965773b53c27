// KtUniquePtr: the single owner of one heap object. It deletes the object it holds when it is
// given another one or when it goes away; it cannot be copied.
#pragma once

template <class T> class KtUniquePtr {
public:
    KtUniquePtr() = default;
    explicit KtUniquePtr(T* object) : _object(object) {}
    ~KtUniquePtr() { delete _object; }
    KtUniquePtr(const KtUniquePtr&) = delete;
    KtUniquePtr& operator=(const KtUniquePtr&) = delete;

    // Takes the object, deleting the one held before (nothing when it is the same object).
    KtUniquePtr& operator=(T* object) {
        reset(object);
        return *this;
    }
    void reset(T* object = nullptr) {
        if (object == _object)
            return;
        T* old = _object;
        _object = object;
        delete old;
    }
    // Gives the object up without deleting it.
    T* release() {
        T* object = _object;
        _object = nullptr;
        return object;
    }
    T* get() const { return _object; }
    T* operator->() const { return _object; }
    T& operator*() const { return *_object; }
    bool isNull() const { return _object == nullptr; }
    explicit operator bool() const { return _object != nullptr; }

private:
    T* _object = nullptr;
};
