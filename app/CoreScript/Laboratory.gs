// The laboratory's block: its classes, compiled ahead of time, their bodies in the C++ beside
// each area's declarations. Each area's file is included here in class order.
script include "DataFile.gs";
script include "Model.gs";
script include "DataLoading.gs";
script include "../Interface/Interface.gs";
script include "../Interface/Color.gs";
script include "../Interface/Tween.gs";
script include "../Interface/Effects.gs";
script include "../Interface/CloudLab.gs";
script include "../Interface/Report.gs";
script include "../Interface/Bench.gs";
script include "../Interface/Apparatus.gs";
script include "../Interface/BenchParts.gs";
script include "../Interface/LabTools.gs";
script include "../Interface/JPGEncoder.gs";
script include "../Interface/Achievements.gs";
script include "../Interface/NumberStepper.gs";
script include "../Interface/Scroller.gs";
script include "../Interface/URLShortener.gs";
script include "../Interface/Elements.gs";
script include "../timeline/extensions/Vibration.gs";
script include "../Interface/Layers.gs";
script include "../timeline/Labels.gs";
script include "../timeline/Symbols.gs";
script include "../timeline/CreateMenu.gs";
script include "../Interface/Pour.gs";
script include "../Interface/Board.gs";
script include "../Interface/Controller.gs";
script include "../timeline/extensions/Core.gs";
script include "../timeline/MainTimeline.gs";

script init;
