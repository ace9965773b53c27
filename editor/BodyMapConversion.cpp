/*
 * Converts transforms both ways by degree of freedom codes 1 to 6, where a code's mapping sits in
 * slot code - 1. The sign of a mapping's own code tells its kind: 0 or more is the id of a single
 * system variable, below 0 marks a combination with its terms and constant beside it. For a whole
 * problem definition each body becomes a temporary map that is offered to the graphic mapping.
 */
#include "editor/BodyMapConversion.h"

#include <memory>

#include "model/KaBodyMap.h"
#include "model/KaGraphicMapping.h"
#include "probdata/KhPDDBodyMap.h"
#include "probdata/KhProbDefData.h"
#include "toolkit/KtMessageList.h"

void SetFromBodyMap(KhPDDBodyMap& body, const KaUnlockedBodyMap& map) {
    body.graphicsId = map.bodyId();
    body.type = 0;
    // Indexed by code, so entry 0 stays unused. A map with codes 4, 1, 4 gives the order 4, 1, 2,
    // 3, 5, 6.
    bool named[7] = {};
    int n = 0;
    for (int i = 0; i < map.count() && n < KhPDDBodyMap::kTransformCount; ++i) {
        const int code = map.dofCodeAt(i);
        if (code >= 1 && code <= 6 && !named[code]) {
            named[code] = true;
            body.transformOrder[n++] = code;
        }
    }
    for (int code = 1; code <= 6 && n < KhPDDBodyMap::kTransformCount; ++code)
        if (!named[code])
            body.transformOrder[n++] = code;

    for (int i = 0; i < map.count(); ++i) {
        const KaUnlockedTransform* t = map[i];
        const int index = t->dofCode() - 1;
        if (t->isSimple()) {
            body.setMappingSysVar(index, t->sysVarId());
            continue;
        }
        const KaSysVarComb* comb = t->sysVarComb();
        KhBasicVarMapping<float> mapping;
        // Two terms give -3 and none gives -1, so even a bare constant is negative and cannot be
        // taken for a variable id.
        mapping.code = -(comb->numTerms() + 1);
        mapping.constant = comb->constant();
        for (int k = 0; k < comb->numTerms(); ++k) {
            KhVarMappingTerm term;
            term.sysVar = comb->termId(k);
            term.factor = comb->termCoefficient(k);
            mapping.terms.append(term);
        }
        body.setMapping(index, mapping);
    }
}

KaExtBodyMap* NewExtBodyMap(const KhPDDBodyMap& body) {
    KaExtBodyMap* map = new KaExtBodyMap;
    map->setBodyId(body.graphicsId);
    bool added[7] = {};
    for (int i = 0; i < body.transformOrder.count(); ++i) {
        const int code = body.transformOrder[i];
        // Of an order 2, 2, 0, 5 only 2 and 5 are converted, given that both have a mapping.
        if (code < 1 || code > 6 || code > body.mappings.count() || added[code])
            continue;
        added[code] = true;
        const KhBasicVarMapping<float>& mapping = body.mappings[code - 1];
        if (mapping.code >= 0) {
            map->addTransform(code, mapping.code);
            continue;
        }
        KtDArray<int> ids;
        KtDArray<float> coefficients;
        for (KtDLListReadCursor c(mapping.terms); !c.atEnd(); c.next()) {
            const KhVarMappingTerm* term = static_cast<const KhVarMappingTerm*>(c.data());
            ids.append(term->sysVar);
            coefficients.append(term->factor);
        }
        map->addCombTransform(code, ids, coefficients, mapping.constant);
    }
    map->normalizeOrder();
    map->completeTransforms();
    return map;
}

void AddProbDefBodyMap(KaGraphicMapping& mapping, const KhPDDBodyMap& body, KtMessageList& messages) {
    // Freed on return whether the map was added or refused.
    std::unique_ptr<KaExtBodyMap> map(NewExtBodyMap(body));
    const int id = map->bodyId();
    // Checked before adding: the mapping would replace the body's map without a word.
    if (id > 0 && id < mapping.bodyMapIndex.count() && mapping.bodyMap(id)) {
        messages.error("Multiple bodies have body ID %d.", id);
        return;
    }
    mapping.addBodyMap(*map);
}

void AddProbDefBodyMaps(KaGraphicMapping& mapping, const KhProbDefData& probDef,
                        KtMessageList& messages) {
    // Null entries are skipped, and a refused body does not stop those after it.
    for (int i = 0; i < probDef.bodyMaps.count(); ++i)
        if (probDef.bodyMaps[i])
            AddProbDefBodyMap(mapping, *probDef.bodyMaps[i], messages);
    mapping.updateNumSysVars();
}
