% 4-bay, 4-storey plane frame: 25 nodes, 36 beam elements, fixed bases,
% a lateral load at every floor, gravity loads at every floor node.
% The direct stiffness method as a student of structural analysis writes it.
bays = 4; storeys = 4;
E = 2.1e8;
props = [0.02 2.0e-4;     % columns: A, I
         0.015 3.5e-4];   % beams
node = @(col, level) level * (bays + 1) + col + 1;
nn = (bays + 1) * (storeys + 1);
xy = zeros(nn, 2);
for level = 0:storeys
  for col = 0:bays
    xy(node(col, level), :) = [col * 6.0, level * 3.5];
  end
end
elems = zeros(0, 3);      % node i, node j, property
for level = 0:storeys-1
  for col = 0:bays
    elems(end+1, :) = [node(col, level), node(col, level + 1), 1];
  end
end
for level = 1:storeys
  for col = 0:bays-1
    elems(end+1, :) = [node(col, level), node(col + 1, level), 2];
  end
end
ndof = 3 * nn;
K = zeros(ndof);
F = zeros(ndof, 1);
for level = 1:storeys
  F(3 * node(0, level) - 2) = 5.0 * level;
  for col = 0:bays
    F(3 * node(col, level) - 1) = -40.0;
  end
end
ke = cell(rows(elems), 1); Te = ke; dofs = ke;
for e = 1:rows(elems)
  i = elems(e, 1); j = elems(e, 2);
  A = props(elems(e, 3), 1); I = props(elems(e, 3), 2);
  d = xy(j, :) - xy(i, :); L = norm(d); c = d(1) / L; s = d(2) / L;
  a = E * A / L; b = 12 * E * I / L^3; g = 6 * E * I / L^2; h = 4 * E * I / L;
  k = [ a  0  0 -a  0  0;
        0  b  g  0 -b  g;
        0  g  h  0 -g  h/2;
       -a  0  0  a  0  0;
        0 -b -g  0  b -g;
        0  g  h/2 0 -g  h];
  R = [c s 0; -s c 0; 0 0 1];
  T = blkdiag(R, R);
  dof = [3*i-2, 3*i-1, 3*i, 3*j-2, 3*j-1, 3*j];
  K(dof, dof) += T' * k * T;
  ke{e} = k; Te{e} = T; dofs{e} = dof;
end
fixed = [];
for col = 0:bays
  n = node(col, 0);
  fixed = [fixed, 3*n-2, 3*n-1, 3*n];
end
free = setdiff(1:ndof, fixed);
U = zeros(ndof, 1);
U(free) = K(free, free) \ F(free);
Rf = K(fixed, :) * U - F(fixed);
disp('Displacements (dx dy rz per node)');
disp(reshape(U, 3, nn)');
disp('Reactions at the fixed nodes');
disp(reshape(Rf, 3, numel(fixed) / 3)');
disp('Member end forces (local axes: N V M at i, N V M at j)');
forces = zeros(rows(elems), 6);
for e = 1:rows(elems)
  forces(e, :) = (ke{e} * Te{e} * U(dofs{e}))';
end
disp(forces);
