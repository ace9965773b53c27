// The bounds of the model library: body ids index tables of the graphic model, the model
// definition, the graphic scaling and the graphic mapping, so readers and merges refuse ids
// beyond this one bound.
#pragma once

// Body ids run from 0 (or 1 where 0 is not a body) to this.
constexpr int KaMaxBodyId = 1000000;
