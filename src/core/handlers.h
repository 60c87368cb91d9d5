// Every command handler of the command table.  A handler finds the parsed
// line in the control record and its operands in the slots; it returns 0 when
// done and 1 when it stopped on an error it has queued.
#pragma once

namespace velor {

struct Session;

// core/basic_commands.cc
int cmdDefine(Session& s);           // define: store operand slot 1
int cmdBeep(Session& s);             // beep
int cmdSkip(Session& s);             // skip
int cmdBlankLine(Session& s);        // a line that begins with a blank
// core/errors.cc
int cmdErrorcheck(Session& s);
// core/input_modes.cc
int cmdAutopause(Session& s);        // autopause
int cmdMode(Session& s);             // fileinput, stepbystep, interactiv, mode
// tools/time_report.cc
int cmdTime(Session& s);             // time
// tools/help_viewer.cc
int cmdHelp(Session& s);
// tools/review.cc
int cmdReview(Session& s);           // reviewinpu, reviewoutp, reviewfile
// tools/dos_operations.cc
int cmdDosOperations(Session& s);

// matrix/directory_commands.cc
int cmdRename(Session& s);
int cmdDeletePopulation(Session& s); // delete, population
int cmdCensus(Session& s);
// matrix/arithmetic.cc
int cmdTranspose(Session& s);
int cmdDuplicate(Session& s);
int cmdAddSub(Session& s);           // add, sub
int cmdMult(Session& s);
int cmdZeroUnitScale(Session& s);    // zero, unit, scale
// matrix/matrix_entry.cc
int cmdPrint(Session& s);
int cmdRead(Session& s);
// matrix/submatrix.cc
int cmdSubmatrix(Session& s);        // addsm, rmvsm, copysm, stosm
int cmdMask(Session& s);
int cmdPartition(Session& s);
// matrix/elementwise.cc
int cmdSymmetryCheck(Session& s);
int cmdFrequency(Session& s);
int cmdNormalize(Session& s);
int cmdReciprocal(Session& s);
// matrix/matrix_files.cc
int cmdDeleteFile(Session& s);
int cmdReadWriteFile(Session& s);    // readfile, writefile
int cmdNewFiles(Session& s);

// solvers/lu.cc
int cmdDecomposition(Session& s);    // decomposit, invert, determinan (and variant 9)
// solvers/solve.cc
int cmdSolve(Session& s);
// solvers/cholesky.cc
int cmdFactor(Session& s);
// solvers/eigen.cc
int cmdEigen(Session& s);

// fem/model_commands.cc
int cmdElement(Session& s);          // bar2, bar3, beam2, beam3, axial2, axial3
int cmdSpringMass(Session& s);       // pspring, pmass
int cmdMaterial(Session& s);
int cmdGeoProperty(Session& s);
int cmdNodepoint(Session& s);
int cmdBoundary(Session& s);         // dbc, rbc
int cmdNodalLoad(Session& s);        // f, m
// fem/nodal_systems.cc
int cmdVector(Session& s);
int cmdRotateXyz(Session& s);
// fem/constraints.cc
int cmdRigidMptc(Session& s);        // rigidbody, mptc
int cmdSptc(Session& s);
// fem/assembly.cc
int cmdFemAssemble(Session& s);
int cmdSetdof(Session& s);
// fem/loads.cc
int cmdSetbc(Session& s);
// fem/fe_solve.cc
int cmdFemsolve(Session& s);
// fem/reports.cc
int cmdPrintDispl(Session& s);
int cmdReactions(Session& s);
int cmdMemberForces(Session& s);
// fem/model_report.cc
int cmdFemPrint(Session& s);
// fem/user_elements.cc
int cmdUnderscore(Session& s);       // _
int cmdAddFem(Session& s);           // _addfem
int cmdReviseFem(Session& s);
// fem/fe_model_file.cc
int cmdReadWriteFem(Session& s);     // readfem, writefem
// fem/model_reset.cc
int cmdModelReset(Session& s);       // resetvelor, orderdof, newforce, newbc, ndspace
// fem/end_loads.cc
int cmdEndLoad(Session& s);          // ef, em
int cmdMemberLoad(Session& s);       // mload
int cmdDiagram(Session& s);          // diagram
int cmdBalance(Session& s);          // balance
int cmdExport(Session& s);           // export

// plot/plot.cc
int cmdPlotGroup(Session& s);
int cmdPlot(Session& s);

// Writes the one plain line that says this command is not available yet.
int notAvailableYet(Session& s);

}  // namespace velor
