// The target of an editor command that shows a modeless dialog. The command captures what it
// edits (an object of the model or a key) when it fills the dialog; when OK comes, the
// dialog's result goes to that target while the model it was captured from is still the
// attached one and still holds it. Acting on whatever row is selected at OK time instead let an
// edit land on another object, or on one that had been deleted meanwhile.
#pragma once

class KagBody;
class KaUnlockedTransform;
class ProbSpecModel;
class TempMarker;

template <class T> class CapturedTarget {
public:
    // Whether the model still holds the target; it must not dereference a pointer it was given
    // before it found it in the model (the object may have been deleted).
    typedef bool (*StillThere)(const ProbSpecModel& model, const T& target);

    // Captured from the model attached as the generation-th one.
    void capture(const ProbSpecModel* model, unsigned long generation, const T& target,
                 StillThere stillThere) {
        _model = model;
        _generation = generation;
        _target = target;
        _stillThere = stillThere;
        _captured = true;
    }
    void release() { _captured = false; }
    bool isCaptured() const { return _captured; }

    // The target while the attached model is the one it was captured from and still holds
    // it; null otherwise.
    const T* resolve(const ProbSpecModel* model, unsigned long generation) const {
        if (!_captured || !model || model != _model || generation != _generation)
            return nullptr;
        if (_stillThere && !_stillThere(*model, _target))
            return nullptr;
        return &_target;
    }

private:
    const ProbSpecModel* _model = nullptr;
    unsigned long _generation = 0;
    T _target{};
    StillThere _stillThere = nullptr;
    bool _captured = false;
};

// A body of the model's scene, by address.
bool ModelHoldsBody(const ProbSpecModel& model, KagBody* const& body);
// A marker of the model's marker list, by address.
bool ModelHoldsMarker(const ProbSpecModel& model, TempMarker* const& marker);

// A transform of a body's map.
struct BodyTransformTarget {
    KagBody* body = nullptr;
    KaUnlockedTransform* transform = nullptr;
};
// The body is in the scene and the transform, by address, in the body's map.
bool ModelHoldsTransform(const ProbSpecModel& model, const BodyTransformTarget& target);
// A system variable in use, by id.
bool ModelHoldsSysVar(const ProbSpecModel& model, const int& id);
