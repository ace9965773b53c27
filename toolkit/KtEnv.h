// The environment interface through which the directory layout and the $NAME path operations
// read and export variables, the process environment behind it, and helpers that read
// variables as KtStr.
#pragma once

#include "toolkit/KtStr.h"

// An environment: the process environment, or a view of it such as the layout's virtual
// environment. Objects are used by value or as members, never deleted through this type.
class KtAbstractEnv {
public:
    // A malloc'd copy of the value (freed by the caller with free), or null when the variable
    // is not set. An empty value is a valid, non-null result.
    virtual char* get(const char* name) = 0;
    // Sets or overwrites the variable.
    virtual void set(const char* name, const char* value) = 0;
    virtual void unset(const char* name) = 0;

protected:
    ~KtAbstractEnv() = default;
};

// The process environment (getenv, setenv with overwrite, unsetenv).
class KtSystemEnv : public KtAbstractEnv {
public:
    char* get(const char* name) override;
    void set(const char* name, const char* value) override;
    void unset(const char* name) override;
};

// The value through the environment object; the null string when the variable is not set.
KtStr KtGetEnvVar(KtAbstractEnv& env, const char* name);
// A malloc'd copy of the value; a variable that is not set ends the process with status 1
// after "Environment variable '<name>' not defined." on the standard error stream.
char* KtGetEnvVarRequired(KtAbstractEnv& env, const char* name);
KtStr KtGetEnvVarRequiredStr(KtAbstractEnv& env, const char* name);
// The same on the process environment.
KtStr KtGetEnv(const char* name);
KtStr KtGetEnvRequiredStr(const char* name);
