// Benchmark of the body-map dialog on a large problem (50 bodies under a root, 300 system
// variables, a map per body whose rotation about X is a combination shared with the next body)
// on a private X server: rebuilding the dialog's list, every row with its shared-use suffix,
// beside rebuilding a plain list of the same rows with the same labels without suffixes; and
// the OK commit (loading the copies, the pre-OK write-back and the renumbering that follows)
// beside plain deep copies of the mapping and the variable table there and back. The two
// ratios are printed at the end. Not a timed test: it is run by hand.
#include "widgets/bench/KwBenchApp.h"

#include <memory>
#include <string>

#include "dialogs/MotifBodyMapEditDialog.h"
#include "editor/ProbSpecModel.h"
#include "editor/SysVarRenumbering.h"
#include "editor/TransformLabels.h"
#include "scene/KagBody.h"
#include "scene/KagModel.h"

namespace {

const int bodyCount = 50;

XtAppContext appContext = nullptr;
Widget appForm = nullptr;

bool openApp(std::string* why) {
    appForm = kwbench::openAppForm(&appContext, 400, 300, why);
    if (!appForm)
        return false;
    XtRealizeWidget(XtParent(appForm));
    return true;
}

// Body b (1 to 50) below the root: tx, ty, tz, rz, ry on variables 6b - 5 .. 6b - 1 and a
// combination rotation about X of 6b and of the next body's 6b', so that every combination
// shares a variable with two others.
struct Problem {
    ProbSpecModel model;

    Problem() {
        KagModel* scene = new KagModel;
        scene->bodies.resize(bodyCount + 1);
        for (int id = 0; id <= bodyCount; ++id) {
            KagBody* b = new KagBody;
            b->setId(id);
            b->setName(KtStr().format("Body%02d", id));
            b->model = scene;
            if (id > 0) {
                b->setParent(scene->bodies[0]);
                b->setParentId(0);
                scene->bodies[0]->children.append(b);
            }
            scene->bodies[id] = b;
        }
        model.adoptSceneModel(scene);
        KaGraphicMapping* mapping = new KaGraphicMapping;
        for (int b = 1; b <= bodyCount; ++b)
            mapping->addBodyMap(mapOf(b));
        model.setMapping(mapping);
        for (int id = 1; id <= 6 * bodyCount; ++id) {
            model.sysVars.ensure(id);
            model.sysVars[id].description.format("Variable %d", id);
        }
    }

    static KaUnlockedBodyMap mapOf(int b) {
        KaUnlockedBodyMap map;
        map.setBodyId(b);
        const int first = 6 * b - 5;
        const int codes[5] = {1, 2, 3, 6, 5};
        for (int k = 0; k < 5; ++k)
            map.addTransform(codes[k], first + k);
        KtDArray<int> ids;
        KtDArray<float> coefficients;
        ids.append(6 * b);
        ids.append(6 * (b % bodyCount + 1));
        coefficients.append(0.5f);
        coefficients.append(0.5f);
        map.addCombTransform(4, ids, coefficients, 0.0f);
        return map;
    }
};

// A row of the plain list: the dialog's label without the shared-use suffix.
class PlainRow : public KwHListItem {
public:
    PlainRow(const KaUnlockedTransform* t, const ProbSpecModel* model, int term)
        : _t(t), _model(model), _term(term) {
        setLeaf(!t->isComb() || term != -1);
    }
    KtStr text() const override {
        if (_t->isSimple())
            return FormatTransformLabel(_t, _model, false);
        const KaSysVarComb* comb = _t->sysVarComb();
        if (_term == -1)
            return FormatTransformLabel(_t, _model, false);
        if (_term >= comb->numTerms())
            return KtStr().format("Offset: %g", double(comb->constant()));
        const int id = comb->termId(_term);
        return FormatSysVarTermLabel(id, _model->sysVarDescription(id).charsOrEmpty(),
                                     comb->termCoefficient(_term));
    }
    KwHListItem* clone() const override { return nullptr; }

private:
    const KaUnlockedTransform* _t;
    const ProbSpecModel* _model;
    int _term; // -1 the transform's own row; the term count: the offset row
};

void BM_RebuildWithSharedUse(benchmark::State& state) {
    Problem problem;
    MotifBodyMapEditDialog dialog;
    dialog.setModality(0);
    dialog.create(appForm, "bodyMapEditDialog");
    dialog.setModel(&problem.model);
    const KaUnlockedBodyMap map = Problem::mapOf(25);
    dialog.setBodyMap(map);
    dialog.show();
    kwbench::flush(appContext, appForm);
    KwHListItem* root = dialog.list().ownRoot();
    dialog.list().expand(root->childAt(root->childCount() - 1));
    for (auto _ : state) {
        dialog.setBodyMap(map);
        kwbench::flush(appContext, appForm);
    }
    state.SetItemsProcessed(state.iterations() * dialog.list().itemCount());
    dialog.hide();
}
BENCHMARK(BM_RebuildWithSharedUse)->Unit(benchmark::kMicrosecond);

void BM_RebuildPlainLabels(benchmark::State& state) {
    Problem problem;
    MotifBodyMapEditDialog dialog; // the same list widget, filled with plain rows
    dialog.setModality(0);
    dialog.create(appForm, "bodyMapEditDialog");
    dialog.show();
    kwbench::flush(appContext, appForm);
    KwHList& list = dialog.list();
    KaUnlockedBodyMap map = Problem::mapOf(25);
    for (auto _ : state) {
        KaUnlockedBodyMap copy(map);
        KwHListItem* root = list.ownRoot();
        list.removeAllItems();
        root->deleteChildren();
        for (int i = 0; i < copy.count(); ++i) {
            const KaUnlockedTransform* t = copy[i];
            PlainRow* row = new PlainRow(t, &problem.model, -1);
            if (t->isComb()) {
                for (int k = 0; k <= t->sysVarComb()->numTerms(); ++k)
                    row->appendChild(new PlainRow(t, &problem.model, k));
                row->setExpanded(true);
            }
            list.addItem(row);
        }
        list.setRoot(root);
        kwbench::flush(appContext, appForm);
    }
    state.SetItemsProcessed(state.iterations() * list.itemCount());
    list.removeAllItems();
    list.ownRoot()->deleteChildren();
    dialog.hide();
}
BENCHMARK(BM_RebuildPlainLabels)->Unit(benchmark::kMicrosecond);

void BM_CommitWithRenumbering(benchmark::State& state) {
    Problem problem;
    MotifBodyMapEditDialog dialog;
    dialog.create(appForm, "bodyMapEditDialog");
    const KaUnlockedBodyMap map = Problem::mapOf(25);
    KtDArray<TypeOneInfo*> records;
    for (auto _ : state) {
        dialog.setModel(&problem.model);
        dialog.setBodyMap(map);
        dialog.preOk();
        RenumberSysVars(records, problem.model.mapping(), problem.model.sysVars,
                        problem.model.scaleDef());
        dialog.clearBodyMap();
    }
}
BENCHMARK(BM_CommitWithRenumbering)->Unit(benchmark::kMicrosecond);

void BM_PlainDeepCopies(benchmark::State& state) {
    Problem problem;
    for (auto _ : state) {
        KaGraphicMapping mapping(*problem.model.mapping());
        SysVarList vars(problem.model.sysVars);
        *problem.model.mapping() = mapping;
        problem.model.sysVars = vars;
        benchmark::DoNotOptimize(problem.model.mapping());
    }
}
BENCHMARK(BM_PlainDeepCopies)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    return kwbench::runWithRatios(argc, argv, openApp,
                                  {{"BM_RebuildWithSharedUse", "BM_RebuildPlainLabels"},
                                   {"BM_CommitWithRenumbering", "BM_PlainDeepCopies"}});
}
