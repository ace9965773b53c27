// The process environment and the KtStr helpers over any environment object.
#include "toolkit/KtEnv.h"

#include <cstdio>
#include <cstdlib>

#include "toolkit/KtSystem.h"

char* KtSystemEnv::get(const char* name) {
    return KtGetEnvCopy(name);
}

void KtSystemEnv::set(const char* name, const char* value) {
    KtSetEnv(name, value);
}

void KtSystemEnv::unset(const char* name) {
    KtUnsetEnv(name);
}

KtStr KtGetEnvVar(KtAbstractEnv& env, const char* name) {
    char* value = env.get(name);
    // The text has to be in result before value is freed. An unset variable gives null here, and
    // free accepts null, so that case needs no branch.
    KtStr result(value);
    free(value);
    return result;
}

char* KtGetEnvVarRequired(KtAbstractEnv& env, const char* name) {
    char* value = env.get(name);
    // Null means unset; a variable set to the empty text passes this test and is returned.
    if (!value) {
        fprintf(stderr, "Environment variable '%s' not defined.\n", name);
        exit(1);
    }
    return value;
}

KtStr KtGetEnvVarRequiredStr(KtAbstractEnv& env, const char* name) {
    // The call exits on an unset variable, so value is non-null from here on.
    char* value = KtGetEnvVarRequired(env, name);
    KtStr result(value);
    free(value);
    return result;
}

KtStr KtGetEnv(const char* name) {
    KtSystemEnv env;
    return KtGetEnvVar(env, name);
}

KtStr KtGetEnvRequiredStr(const char* name) {
    KtSystemEnv env;
    return KtGetEnvVarRequiredStr(env, name);
}
