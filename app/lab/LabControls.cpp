// The wavelet lab's controls and their layout: the rules, the numbers, the
// buttons, the lines, the table and the plots, in the order the keyboard
// goes through them. Part of TLabForm (app/lab/LabForm.h).
#include "app/lab/LabForm.h"

#include "app/lab/CompareWindow.h"
#include "app/lab/LabPlots.h"
#include "app/lab/LabSweep.h"
#include "app/lab/LabWords.h"
#include "app/lab/RatePanel.h"

#include <QAction>
#include <QBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QLineEdit>
#include <QSplitter>
#include <QTableWidget>

void TLabForm::MakeControls()
{
    QWidget* p = LabPanel;
    const auto button = [p](const char* name, const QString& caption) {
        auto* b = new TButton(p);
        b->setObjectName(QLatin1String(name));
        b->setText(caption);
        // The layer draws buttons tight, for the fixed sizes of the layout
        // tables; in these rows there is room for a margin.
        b->setMinimumWidth(b->sizeHint().width() + 16);
        return b;
    };
    const auto label = [p](const char* name, const QString& caption) {
        auto* l = new TLabel(caption, p);
        l->setObjectName(QLatin1String(name));
        return l;
    };
    const auto radio = [p](const char* name, const QString& caption) {
        auto* r = new TRadioButton(caption, p);
        r->setObjectName(QLatin1String(name));
        return r;
    };

    // The rule, its number and Apply (Enter in the number applies too).
    HardThreshold = radio("HardThreshold", QStringLiteral("&Hard threshold"));
    SoftThreshold = radio("SoftThreshold", QStringLiteral("&Soft threshold"));
    KeepLargest = radio("KeepLargest", QStringLiteral("&Keep largest %"));
    KeepLargest->setToolTip(QStringLiteral("The best N-term keep: the details largest in orthonormal magnitude, "
                                           "the energy each carries"));
    KeepListed = radio("KeepListed", QStringLiteral("Keep largest l&isted values %"));
    KeepListed->setToolTip(QStringLiteral("Ranks the values the listing shows (a level-j detail is its orthonormal "
                                          "value / 2^j): the coarse details are under-kept"));
    HardThreshold->setChecked(true);
    // The scale's two buttons exclude each other, not the rule's: a widget of their own.
    auto* scales = new QWidget(p);
    scales->setObjectName(QStringLiteral("ScaleChoice"));
    ScaleLabel = new TLabel(QStringLiteral("Scale of T:"), scales);
    ScaleLabel->setObjectName(QStringLiteral("ScaleLabel"));
    ListedScale = new TRadioButton(QStringLiteral("Listed &values"), scales);
    ListedScale->setObjectName(QStringLiteral("ListedScale"));
    ListedScale->setToolTip(QStringLiteral("T on the values the listing shows: one T at every level"));
    OrthonormalScale = new TRadioButton(QStringLiteral("Orthonor&mal"), scales);
    OrthonormalScale->setObjectName(QStringLiteral("OrthonormalScale"));
    OrthonormalScale->setToolTip(QStringLiteral("T on orthonormal values (PyWavelets' wavedec2): a level-j detail "
                                                "compared as 2^j |v| against T"));
    ListedScale->setChecked(true);
    auto* scaleRow = new QHBoxLayout(scales);
    scaleRow->setContentsMargins(0, 0, 0, 0);
    scaleRow->addWidget(ScaleLabel);
    scaleRow->addWidget(ListedScale);
    scaleRow->addWidget(OrthonormalScale);
    AmountLabel = label("AmountLabel", QStringLiteral("&T:"));
    Amount = new QLineEdit(thresholdText_, p);
    Amount->setObjectName(QStringLiteral("Amount"));
    Amount->setAccessibleName(vcl::WithoutMnemonic(AmountLabel->text()));
    Amount->setMaximumWidth(Amount->fontMetrics().horizontalAdvance(QStringLiteral("0000.0000")) + 12);
    AmountLabel->setBuddy(Amount);
    Apply = button("Apply", QStringLiteral("&Apply"));
    Apply->setToolTip(QStringLiteral("Apply the rule to the detail coefficients: one click of the workbench, "
                                     "listed in 1.txt and the memo (Enter in the number does the same)"));
    auto* rules = new QHBoxLayout;
    for (QWidget* w : {static_cast<QWidget*>(HardThreshold), static_cast<QWidget*>(SoftThreshold),
                       static_cast<QWidget*>(KeepLargest), static_cast<QWidget*>(KeepListed)})
        rules->addWidget(w);
    rules->addStretch(1);
    rules->addWidget(scales);
    rules->addWidget(AmountLabel);
    rules->addWidget(Amount);
    rules->addWidget(Apply);
    for (TRadioButton* r : {HardThreshold, SoftThreshold, KeepLargest, KeepListed})
        connect(r, &QRadioButton::toggled, this, [this] { RuleChosen(); });
    connect(OrthonormalScale, &QRadioButton::toggled, this, [this] { ShowThresholdLines(); });
    // The histogram marks the threshold the number asks for as it is typed.
    connect(Amount, &QLineEdit::textChanged, this, [this] {
        ShowThresholdLines();
        if (Rule() == vantorel::ThresholdRule::Keep)
            AskHistogram();
    });
    connect(Amount, &QLineEdit::returnPressed, Apply, &QPushButton::click);

    // The bands to drop, typed or chosen in the table (Enter drops them).
    DropLabel = label("DropLabel", QStringLiteral("&Bands to drop:"));
    BandsToDrop = new QLineEdit(p);
    BandsToDrop->setObjectName(QStringLiteral("BandsToDrop"));
    BandsToDrop->setAccessibleName(vcl::WithoutMnemonic(DropLabel->text()));
    BandsToDrop->setPlaceholderText(QStringLiteral("HH1,HL2; HH for every HH band; 1 for every band of level 1"));
    DropLabel->setBuddy(BandsToDrop);
    DropBands = button("DropBands", QStringLiteral("&Drop bands"));
    DropBands->setToolTip(QStringLiteral("Set the named detail bands to 0: one click of the workbench"));
    auto* drop = new QHBoxLayout;
    drop->addWidget(DropLabel);
    drop->addWidget(BandsToDrop, 1);
    drop->addWidget(DropBands);
    connect(BandsToDrop, &QLineEdit::returnPressed, DropBands, &QPushButton::click);

    MakeNoiseControls();
    // Undo all levels, and the note on what -HAAR would do instead.
    UndoAllLevels = button("UndoAllLevels", QStringLiteral("Undo all levels"));
    UndoAllLevels->setToolTip(QStringLiteral("Undo every level on the block it transformed, deepest first: the "
                                             "picture back, at every size (Ctrl+U, here and in the main window)"));
    UndoAllLevelsAction = new QAction(QStringLiteral("Undo all levels"), this);
    UndoAllLevelsAction->setObjectName(QStringLiteral("UndoAllLevels"));
    UndoAllLevelsAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_U));
    addAction(UndoAllLevelsAction);
    connect(UndoAllLevelsAction, &QAction::triggered, UndoAllLevels, &QPushButton::click);
    InverseNote = label("InverseNote", QString());
    InverseNote->setWordWrap(true);
    InverseNote->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* undo = new QHBoxLayout;
    undo->addWidget(UndoAllLevels);
    undo->addWidget(InverseNote, 1);

    Counts = label("Counts", QStringLiteral("No threshold or drop yet."));
    Counts->setWordWrap(true);
    Counts->setTextInteractionFlags(Qt::TextSelectableByMouse);

    // The error, its reference and the two ways to choose it.
    ErrorLine = label("ErrorLine", QString());
    ErrorLine->setWordWrap(true);
    ErrorLine->setTextInteractionFlags(Qt::TextSelectableByMouse);
    Reference = button("Reference", QStringLiteral("&Reference…"));
    Reference->setToolTip(QStringLiteral("Measure the error against another BMP picture of the same size"));
    OpenedPicture = button("OpenedPicture", QStringLiteral("&Opened picture"));
    OpenedPicture->setToolTip(QStringLiteral("Measure the error against the opened picture again"));
    OpenedPicture->setEnabled(false);
    Reference->OnClick = [this](TObject* s) { ReferenceClick(s); };
    OpenedPicture->OnClick = [this](TObject* s) { OpenedPictureClick(s); };
    ReferenceDialog = new TOpenDialog(this);
    ReferenceDialog->setObjectName(QStringLiteral("ReferenceDialog"));
    ReferenceDialog->Title = QStringLiteral("Choose the reference picture");
    // The current folder is where "1.txt" goes: a reference elsewhere must not move it.
    ReferenceDialog->Options = ofNoChangeDir;
    auto* error = new QHBoxLayout;
    error->addWidget(ErrorLine, 1);
    error->addWidget(Reference);
    error->addWidget(OpenedPicture);

    // The statistics, with the room for plots beside them.
    StatisticsLabel = label("StatisticsLabel", QStringLiteral("Band statistics"));
    SaveSheetButton = button("SaveSheet", QStringLiteral("Save the &lab sheet as…"));
    SaveSheetButton->setToolTip(QStringLiteral("Write the statistics, the error, both plots and the three paintings "
                                               "into one folder, with a README.md that lists them"));
    SaveSheetButton->OnClick = [this](TObject* s) { SaveSheetClick(s); };
    auto* statisticsRow = new QHBoxLayout;
    statisticsRow->addWidget(StatisticsLabel);
    statisticsRow->addStretch(1);
    statisticsRow->addWidget(SaveSheetButton);
    Statistics = new QTableWidget(0, int(vantorel::StatisticsHeaders().size()), p);
    Statistics->setObjectName(QStringLiteral("Statistics"));
    Statistics->setAccessibleName(StatisticsLabel->text());
    Statistics->setHorizontalHeaderLabels(vantorel::StatisticsHeaders());
    Statistics->verticalHeader()->hide();
    Statistics->verticalHeader()->setDefaultSectionSize(Statistics->fontMetrics().height() + 6);
    // The name and the counts as wide as they need, the values sharing the
    // rest of the width.
    for (int c = 0; c < Statistics->columnCount(); ++c)
        Statistics->horizontalHeader()->setSectionResizeMode(
            c, c == 0 || (c >= 1 && c <= 4) || c == 8 ? QHeaderView::ResizeToContents : QHeaderView::Stretch);
    Statistics->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Statistics->setSelectionBehavior(QAbstractItemView::SelectRows);
    Statistics->setSelectionMode(QAbstractItemView::ExtendedSelection);
    Statistics->setWordWrap(false);
    StatisticsLabel->setBuddy(Statistics);
    CopyAction = new QAction(QStringLiteral("&Copy"), Statistics);
    CopyAction->setObjectName(QStringLiteral("CopyRows"));
    CopyAction->setShortcut(QKeySequence::Copy);
    CopyAction->setShortcutContext(Qt::WidgetShortcut);
    Statistics->addAction(CopyAction);
    Statistics->setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(CopyAction, &QAction::triggered, this, [this] { CopyRows(); });
    connect(Statistics, &QTableWidget::itemSelectionChanged, this, [this] { RowsChosen(); });
    Plots = new QWidget(p);
    Plots->setObjectName(QStringLiteral("Plots"));
    LabPlots = new TLabPlots(Plots);
    // The sweep under the histogram and the curve: beside them, the curve's
    // legend would be cut at the lab's default width.
    auto* plots = new QVBoxLayout(Plots);
    plots->setContentsMargins(0, 0, 0, 0);
    plots->addWidget(LabPlots, 2);
    SweepPlot = new TLabSweep(Plots);
    SweepPlot->setObjectName(QStringLiteral("SweepPlot"));
    plots->addWidget(SweepPlot, 1);
    // The table over the plots, which get the larger share of the height.
    auto* split = new QSplitter(Qt::Vertical, p);
    split->setObjectName(QStringLiteral("StatisticsSplitter"));
    split->setChildrenCollapsible(false);
    split->addWidget(Statistics);
    split->addWidget(Plots);
    split->setStretchFactor(0, 2);
    split->setStretchFactor(1, 3);

    Rates = new vantorel::RatePanel(p);
    auto* all = new QVBoxLayout(p);
    all->addLayout(rules);
    all->addLayout(drop);
    all->addWidget(NoiseLine);
    all->addLayout(noise_);
    all->addLayout(undo);
    all->addWidget(Counts);
    all->addLayout(error);
    all->addWidget(Rates);
    all->addLayout(statisticsRow);
    all->addWidget(split, 1);
    // The keyboard goes through the controls in the order they are seen.
    QWidget* order[] = {HardThreshold, SoftThreshold,   KeepLargest,     KeepListed,  ListedScale,
                        OrthonormalScale, Amount,       Apply,           BandsToDrop, DropBands,
                        UndoAllLevels, Sigma,           Universal,       Bayes,       PerBand,
                        ApplyPerBand,  Reference,       OpenedPicture,   Rates->Step, Rates->Quantize,
                        Rates->CompareButton, SaveSheetButton, Statistics};
    for (std::size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
}
